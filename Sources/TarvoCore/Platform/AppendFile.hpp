#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// A file that only grows, held open. One thread at a time; other processes may append to the same file.
class AppendFile {
  public:
    /// Opens the regular file at `path`, links followed, or makes it with `mode` narrowed by the umask. Fails
    /// as `readFile` does on what is no regular file.
    [[nodiscard]] static Result<AppendFile, FileError> open(const std::filesystem::path& path,
                                                            mode_t mode = 0644);

    /// Puts all the bytes at the end with one write, or none of them: what a full disk took of them is cut
    /// off again, and the failure is then ENOSPC. Nothing is synced.
    [[nodiscard]] Result<void, FileError> append(std::string_view bytes);

    /// The present length in bytes.
    [[nodiscard]] Result<std::uint64_t, FileError> size() const;

  private:
    AppendFile(std::filesystem::path path, FileDescriptor file);

    std::filesystem::path path_;
    FileDescriptor file_;
};

}  // namespace tarvo
