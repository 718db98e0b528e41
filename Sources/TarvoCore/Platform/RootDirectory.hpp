#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// A directory that files are read and written beneath, and never outside of, whatever another process does
/// to the tree meanwhile. The directory itself is opened once and held. Below it no link is followed, neither
/// a directory on the way nor the file at its end: the kernel refuses with ELOOP. (`openFileWithin` alone
/// finds out where a link leads.) A path that steps out, or is absolute, fails with EXDEV.
///
/// The functions take paths relative to the directory, "a/b.md", and serve one thread at a time. "." and ".."
/// within a path and a slash at its end are resolved in the text alone; the directory itself is ".".
class RootDirectory {
  public:
    /// Links on the way to the directory itself are followed: it is the caller who names it.
    [[nodiscard]] static Result<RootDirectory, FileError> open(const std::filesystem::path& path);

    /// Absolute and without "." and "..".
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    /// The path as one relative to the directory; nothing for one that does not lie beneath it. Lexical.
    [[nodiscard]] std::optional<std::filesystem::path> relative(const std::filesystem::path& absolute) const;

    enum class Kind { missing, file, directory, link, other };
    /// What the name is itself. A way to it that does not exist is `missing` as well.
    [[nodiscard]] Result<Kind, FileError> kind(const std::filesystem::path& name) const;

    /// What stood at a name when it was looked at. Two that are equal: it is the same, and nobody wrote to it
    /// between. Times are in nanoseconds since 1970.
    struct Sight {
        Kind kind = Kind::missing;
        std::uint64_t device = 0;
        std::uint64_t inode = 0;
        std::uint64_t size = 0;
        std::int64_t modified = 0;
        std::int64_t changed = 0;

        bool operator==(const Sight&) const = default;
    };
    /// As `kind`, with what tells later whether it is still so.
    [[nodiscard]] Result<Sight, FileError> look(const std::filesystem::path& name) const;

    /// A regular file, held open as it was found.
    class File {
      public:
        [[nodiscard]] const Sight& sight() const { return sight_; }
        /// All its bytes, to be asked for once; more than `maxBytes` fails with EFBIG.
        [[nodiscard]] Result<std::string, FileError> read(std::size_t maxBytes) const;

      private:
        friend class RootDirectory;
        File(std::string path, FileDescriptor descriptor, const Sight& sight);

        std::string path_;
        FileDescriptor descriptor_;
        Sight sight_;
    };
    /// Never blocks. What is no regular file fails like `tarvo::readFile`, and a link with ELOOP.
    [[nodiscard]] Result<File, FileError> openFile(const std::filesystem::path& name) const;

    /// As `openFile`, but a link is followed as long as all that it leads through lies beneath the directory;
    /// one that leads out fails with EXDEV.
    [[nodiscard]] Result<File, FileError> openFileWithin(const std::filesystem::path& name) const;

    /// Whether a directory can be reached at the name by links that stay beneath this one.
    [[nodiscard]] bool directoryExistsWithin(const std::filesystem::path& name) const;

    /// The bytes of a regular file; fails like `openFile` and its `read`.
    [[nodiscard]] Result<std::string, FileError> read(const std::filesystem::path& name,
                                                      std::size_t maxBytes) const;
    /// Where a link leads, as it is written in the link. EINVAL for what is none.
    [[nodiscard]] Result<std::filesystem::path, FileError> readLink(const std::filesystem::path& name) const;

    /// False when it exists, which is left as it is. A file in its place or on the way fails with ENOTDIR.
    [[nodiscard]] Result<bool, FileError> createDirectories(const std::filesystem::path& name,
                                                            mode_t mode = 0755) const;
    /// As `writeFileAtomically`, in a directory that exists; a file that is replaced hands its permissions
    /// on. With `onlyIf`, nothing is replaced but what was seen: should something else stand there just
    /// before the last step, it stays, and the write fails with ESTALE.
    [[nodiscard]] Result<void, FileError> write(const std::filesystem::path& name, std::string_view bytes,
                                                mode_t mode = 0644,
                                                const std::optional<Sight>& onlyIf = std::nullopt) const;
    /// Replaces a file or a link of that name in one step; `onlyIf` as for `write`.
    [[nodiscard]] Result<void, FileError> link(const std::filesystem::path& name,
                                               const std::filesystem::path& target,
                                               const std::optional<Sight>& onlyIf = std::nullopt) const;
    /// Whether an entry could be made or replaced at the name, as far as one can tell without doing it: the
    /// nearest directory on the way that exists is one, and we may write into it.
    [[nodiscard]] Result<void, FileError> checkWritable(const std::filesystem::path& name) const;
    /// Removes a file or a link, never a directory; `onlyIf` as for `write`.
    [[nodiscard]] Result<void, FileError> remove(const std::filesystem::path& name,
                                                 const std::optional<Sight>& onlyIf = std::nullopt) const;
    /// ENOTEMPTY for one that holds something.
    [[nodiscard]] Result<void, FileError> removeEmptyDirectory(const std::filesystem::path& name) const;

  private:
    /// Who keeps a path from leading out: the kernel as a whole, or we component by component.
    enum class Resolution { kernel, walk };
    struct Place;
    friend struct RootDirectoryAccess;

    RootDirectory(std::filesystem::path path, FileDescriptor descriptor, Resolution resolution);

    /// The name without links, if it stays beneath the directory; EXDEV if not. By the names on the disk as
    /// they are now: what is opened by it must follow no link.
    [[nodiscard]] Result<std::filesystem::path, int> resolvedWithin(const std::filesystem::path& name) const;
    [[nodiscard]] Result<FileDescriptor, int> openEntry(const std::string& inside, int flags) const;
    [[nodiscard]] Result<FileDescriptor, int> openDirectory(const std::string& inside) const;
    [[nodiscard]] Result<Place, int> placeOf(const std::filesystem::path& name) const;
    [[nodiscard]] Result<bool, int> makeDirectories(const std::string& inside, mode_t mode) const;
    [[nodiscard]] tl::unexpected<FileError> fail(const char* action, const std::filesystem::path& name,
                                                 int code) const;

    std::filesystem::path path_;
    FileDescriptor descriptor_;
    Resolution resolution_;
};

}  // namespace tarvo
