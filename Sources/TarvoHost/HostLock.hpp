#pragma once

#include <filesystem>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// One host at a time on one state directory. The lock goes with the process, however it ends.
class HostLock {
  public:
    /// The error names the process that holds the lock.
    static Result<HostLock, std::string> take(const std::filesystem::path& path);

  private:
    explicit HostLock(FileDescriptor file) : file_(std::move(file)) {}

    FileDescriptor file_;
};

}  // namespace tarvo
