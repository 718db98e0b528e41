#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// A directory that files are read and written beneath, and never outside of, whatever another process does
/// to the tree meanwhile. The directory itself is opened once and held. Below it no link is ever followed,
/// neither a directory on the way nor the file at its end: the kernel refuses with ELOOP. A path that steps
/// out with
/// ".." fails with EXDEV.
///
/// The functions take paths relative to the directory, "a/b.md", and serve one thread at a time.
class RootDirectory {
  public:
    /// Links on the way to the directory itself are followed: it is the caller who names it.
    [[nodiscard]] static Result<RootDirectory, FileError> open(const std::filesystem::path& path);

    [[nodiscard]] const std::filesystem::path& path() const { return path_; }
    /// The path as one relative to the directory; nothing for one that does not lie beneath it. Lexical.
    [[nodiscard]] std::optional<std::filesystem::path> relative(const std::filesystem::path& absolute) const;

    enum class Kind { missing, file, directory, link, other };
    /// What the name is itself. A way to it that does not exist is `missing` as well.
    [[nodiscard]] Result<Kind, FileError> kind(const std::filesystem::path& name) const;

    /// The bytes of a regular file; fails like `tarvo::readFile`, and for a link with ELOOP.
    [[nodiscard]] Result<std::string, FileError> read(const std::filesystem::path& name,
                                                      std::size_t maxBytes) const;
    /// Where a link leads, as it is written in the link.
    [[nodiscard]] Result<std::filesystem::path, FileError> readLink(const std::filesystem::path& name) const;

    [[nodiscard]] Result<void, FileError> createDirectories(const std::filesystem::path& name,
                                                            mode_t mode = 0755) const;
    /// As `writeFileAtomically`, in a directory that exists; a file that is replaced hands its permissions
    /// on.
    [[nodiscard]] Result<void, FileError> write(const std::filesystem::path& name, std::string_view bytes,
                                                mode_t mode = 0644) const;
    /// Replaces a file or a link of that name in one step.
    [[nodiscard]] Result<void, FileError> link(const std::filesystem::path& name,
                                               const std::filesystem::path& target) const;
    /// Removes a file or a link, never a directory.
    [[nodiscard]] Result<void, FileError> remove(const std::filesystem::path& name) const;

  private:
    RootDirectory(std::filesystem::path path, FileDescriptor descriptor);

    std::filesystem::path path_;
    FileDescriptor descriptor_;
};

}  // namespace tarvo
