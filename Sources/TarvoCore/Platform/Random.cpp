#include "Platform/Random.hpp"

#include <sys/random.h>

#include <cerrno>
#include <cstdlib>

#include "Platform/HexText.hpp"

namespace tarvo {

std::string secureRandomBytes(std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t filled = 0;
    while (filled < count) {
        const auto got = ::getrandom(bytes.data() + filled, count - filled, 0);
        if (got >= 0) {
            filled += static_cast<std::size_t>(got);
        } else if (errno != EINTR) {
            std::abort();
        }
    }
    return bytes;
}

std::string secureRandomHex(std::size_t byteCount) {
    return hexText(secureRandomBytes(byteCount));
}

RandomSource::~RandomSource() = default;

std::string SecureRandomSource::bytes(std::size_t count) {
    return secureRandomBytes(count);
}

}  // namespace tarvo
