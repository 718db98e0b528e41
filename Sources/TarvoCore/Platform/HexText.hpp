#pragma once

#include <cstddef>
#include <string>

namespace tarvo {

/// Two lower-case hexadecimal digits for each byte of a contiguous range of bytes.
template <class Bytes>
[[nodiscard]] std::string hexText(const Bytes& bytes) {
    constexpr const char* digits = "0123456789abcdef";
    std::string text;
    text.reserve(2 * bytes.size());
    for (const auto byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        text += digits[value >> 4];
        text += digits[value & 15];
    }
    return text;
}

}  // namespace tarvo
