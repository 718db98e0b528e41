#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarvo {

/// The 64-bit FNV-1a hash (Fowler, Noll, Vo; draft-eastlake-fnv). For names and shards, never for secrets.
namespace FNV1a {

inline constexpr std::uint64_t offsetBasis = 0xcbf29ce484222325U;

/// The hash of the bytes; of bytes behind others when it is given the hash of those.
[[nodiscard]] constexpr std::uint64_t hash64(std::string_view bytes, std::uint64_t hash = offsetBasis) {
    for (const char byte : bytes) {
        hash ^= static_cast<unsigned char>(byte);
        hash *= 0x100000001b3U;
    }
    return hash;
}

/// Sixteen lower-case hexadecimal digits.
[[nodiscard]] inline std::string hexText(std::uint64_t hash) {
    std::string text(16, '0');
    for (std::size_t i = text.size(); i-- > 0; hash >>= 4) text[i] = "0123456789abcdef"[hash & 15];
    return text;
}

}  // namespace FNV1a
}  // namespace tarvo
