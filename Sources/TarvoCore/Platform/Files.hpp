#pragma once

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Result.hpp"

namespace tarvo {

/// Why a file operation failed. `code` is the system's error number (errno).
struct FileError {
    std::string action;  ///< The verb of the step that failed: "open", "write", ...
    std::string path;
    int code = 0;

    /// One line for a person: "cannot open /a/b: No such file or directory".
    [[nodiscard]] std::string message() const;

    bool operator==(const FileError&) const = default;
};

[[nodiscard]] inline auto fileFailure(const char* action, const std::filesystem::path& path, int code) {
    return failure(FileError{action, path.native(), code});
}

// Every function here refuses a path that holds a NUL byte with EINVAL.

/// The whole content of a regular file; links are followed. Never blocks and never opens anything else: a
/// directory fails with EISDIR; a FIFO, socket or device with ENOTSUP; more than `maxBytes` with EFBIG.
[[nodiscard]] Result<std::string, FileError> readFile(const std::filesystem::path& path,
                                                      std::size_t maxBytes);

/// The same for a file in a directory that is our own, where nobody puts a device or a FIFO: it is opened
/// without a look at it first, which spares a walk along the path.
[[nodiscard]] Result<std::string, FileError> readOwnFile(const std::filesystem::path& path,
                                                         std::size_t maxBytes);

/// Replaces the file as a whole: readers see the old content or the new, never a part, and on failure the old
/// file is untouched and nothing is left behind. A link at `path` is itself replaced, its target is not. The
/// new file has `mode` from its first moment: exactly, if it gives rights to the owner alone, else narrowed
/// by the umask. Nothing is synced: the change survives a crash of the program, not one of the machine.
[[nodiscard]] Result<void, FileError> writeFileAtomically(const std::filesystem::path& path,
                                                          std::string_view bytes, mode_t mode = 0644);

/// Makes the directory and every missing parent with `mode` narrowed by the umask. One that exists is left as
/// it is; anything else in its place fails with ENOTDIR.
[[nodiscard]] Result<void, FileError> createDirectories(const std::filesystem::path& path,
                                                        mode_t mode = 0755);

/// What stands at the path itself, links not followed; `none` when that cannot be told.
[[nodiscard]] std::filesystem::file_type kindAt(const std::filesystem::path& path);

/// What a name in a directory is itself: a link is `other`, whatever it points to.
enum class FileKind { file, directory, other };

struct DirectoryEntry {
    std::string name;
    FileKind kind = FileKind::other;

    bool operator==(const DirectoryEntry&) const = default;
};

/// The names in a directory, without "." and "..", in the order of their bytes.
[[nodiscard]] Result<std::vector<DirectoryEntry>, FileError> listDirectory(const std::filesystem::path& path);

/// Removes one name that is not a directory; a link is removed, not its target. A missing one fails with
/// ENOENT.
[[nodiscard]] Result<void, FileError> removeFile(const std::filesystem::path& path);

/// Removes from a directory what whole-file writes left in it when their process was killed. Nobody may be
/// writing there meanwhile. What cannot be removed stays.
void removeUnfinishedWrites(const std::filesystem::path& directory);

/// Moves within one file system and replaces what `to` named.
[[nodiscard]] Result<void, FileError> renameFile(const std::filesystem::path& from,
                                                 const std::filesystem::path& to);

/// Whether a regular file can be reached at `path`, links followed.
[[nodiscard]] bool fileExists(const std::filesystem::path& path);

/// Whether a directory can be reached at `path`, links followed.
[[nodiscard]] bool directoryExists(const std::filesystem::path& path);

}  // namespace tarvo
