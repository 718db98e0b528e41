#pragma once

#include <utility>

namespace tarvo {

/// Owns one open file descriptor and closes it at the end of its life.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int descriptor) : descriptor_(descriptor) {}
    ~FileDescriptor() { close(); }

    FileDescriptor(FileDescriptor&& other) noexcept : descriptor_(other.release()) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            close();
            descriptor_ = other.release();
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    [[nodiscard]] bool isOpen() const { return descriptor_ >= 0; }
    /// The number for system calls; -1 when nothing is open.
    [[nodiscard]] int number() const { return descriptor_; }
    /// Gives the descriptor away without closing it.
    int release() { return std::exchange(descriptor_, -1); }
    /// Closes now. Gives zero, or the error number: some file systems report a failed write only here.
    int close();

  private:
    int descriptor_ = -1;
};

}  // namespace tarvo
