#pragma once

#include <filesystem>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// One host at a time on one state directory, and no command that works on its files meanwhile. The lock goes
/// with the process, however it ends.
class HostLock {
  public:
    /// For a host. The error names the process that holds the lock.
    static Result<HostLock, std::string> take(const std::filesystem::path& path);
    /// For a command that changes the files of a stopped host. The error tells a person how to stop the one
    /// that runs.
    static Result<HostLock, std::string> takeForWork(const std::filesystem::path& path);
    /// For a command that only reads them: several may at once, and no byte changes, not even the lock's.
    /// Where no host ever was there is none to keep away.
    static Result<HostLock, std::string> share(const std::filesystem::path& path);

  private:
    explicit HostLock(FileDescriptor file) : file_(std::move(file)) {}

    FileDescriptor file_;
};

}  // namespace tarvo
