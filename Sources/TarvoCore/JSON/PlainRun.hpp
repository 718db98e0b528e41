#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace tarvo {

/// Marks the bytes of eight that need a look, each by its highest bit: a quote, a backslash, a control
/// character or a byte beyond ASCII. Marks above the lowest one may be false.
inline std::uint64_t specialBytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t high = 0x8080808080808080ULL;
    const auto zeroBytes = [](std::uint64_t w) { return (w - ones) & ~w & high; };
    return (word & high) | zeroBytes(word ^ (ones * '"')) | zeroBytes(word ^ (ones * '\\')) |
           ((word - ones * 0x20) & ~word & high);
}

/// The end of what stands for itself at the start of a JSON string's content, or of a text to be written as
/// one: the first quote, backslash, control character or byte beyond ASCII.
inline const char* plainRun(const char* at, const char* end) {
#ifdef __SSE2__
    while (end - at >= 16) {
        const auto bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const auto quotes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('"'));
        const auto backslashes = _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\\'));
        // As signed bytes, those beyond ASCII are negative.
        const auto others = _mm_cmplt_epi8(bytes, _mm_set1_epi8(0x20));
        const auto special =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(quotes, backslashes), others)));
        if (special != 0) return at + std::countr_zero(special);
        at += 16;
    }
#endif
    while (end - at >= 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, at, 8);
        if (const auto special = specialBytes(word); special != 0) {
            if constexpr (std::endian::native == std::endian::little)
                return at + std::countr_zero(special) / 8;
            break;
        }
        at += 8;
    }
    while (at < end) {
        const auto c = static_cast<unsigned char>(*at);
        if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
        ++at;
    }
    return at;
}

}  // namespace tarvo
