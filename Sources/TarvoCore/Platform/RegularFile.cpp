#include "Platform/RegularFile.hpp"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tarvo {

int refusalOf(const struct stat& status) {
    if (S_ISREG(status.st_mode)) return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
}

Result<std::string, int> readToEnd(const FileDescriptor& file, std::size_t expected, std::size_t maxBytes) {
    if (expected > maxBytes) return failure(EFBIG);
    // The length is zero for files that the kernel makes up, and a file may grow meanwhile.
    constexpr std::size_t smallestStep = 4096;
    std::string bytes;
    std::size_t length = 0;
    bytes.resize(expected == 0 ? smallestStep : expected + 1);
    while (true) {
        if (length == bytes.size()) bytes.resize(length + std::max(length, smallestStep));
        const auto count = ::read(file.number(), bytes.data() + length, bytes.size() - length);
        if (count < 0) {
            if (errno == EINTR) continue;
            return failure(errno);
        }
        length += static_cast<std::size_t>(count);
        if (length > maxBytes) return failure(EFBIG);
        // A file that told its size and gives no more than that has ended.
        if (count == 0 || (length == expected && length < bytes.size())) break;
    }
    bytes.resize(length);
    return bytes;
}

}  // namespace tarvo
