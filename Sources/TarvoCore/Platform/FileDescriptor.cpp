#include "Platform/FileDescriptor.hpp"

#include <unistd.h>

#include <cerrno>

namespace tarvo {

int FileDescriptor::close() {
    if (!isOpen()) return 0;
    // Linux frees the number even when the call is interrupted: a second try could close a stranger's file.
    const int savedError = errno;
    const int code = ::close(release()) == 0 || errno == EINTR ? 0 : errno;
    errno = savedError;
    return code;
}

}  // namespace tarvo
