#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tarvo {

/// Text within a number of bytes, cut on the borders of characters.
namespace UTF8ByteBudget {

struct Prefix {
    std::string_view kept;
    std::size_t droppedBytes = 0;
};
/// The longest prefix of whole characters of at most `maxBytes`; a limit below 1 keeps nothing.
[[nodiscard]] Prefix prefix(std::string_view text, std::int64_t maxBytes);
/// What a section may use once the rest of an assembly of that size is counted; never below 0.
[[nodiscard]] std::int64_t sectionBudget(std::int64_t cap, std::int64_t assembledBytes,
                                         std::int64_t sectionBytes);

}  // namespace UTF8ByteBudget
}  // namespace tarvo
