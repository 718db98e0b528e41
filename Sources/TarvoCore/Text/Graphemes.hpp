#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo {

// A character is what a reader takes for one: an extended grapheme cluster (Unicode Standard Annex #29,
// Unicode 15). CR LF is one, a flag is one, an emoji with all its modifiers is one. Broken UTF-8 counts as
// U+FFFD.

/// A letter on which marks are stacked without end is cut here, and what follows counts as another character:
/// else a limit on characters would be none on bytes. Nothing that people write is as long (compare the
/// Stream-Safe Text Format, Unicode Standard Annex #15, which allows 30 marks).
inline constexpr std::size_t maxCharacterCodePoints = 32;

/// The number of characters. Linear in the bytes.
[[nodiscard]] std::size_t characterCount(std::string_view text);

/// The same as `characterCount(text) > limit`, but reads no further than it takes to know.
[[nodiscard]] bool hasMoreCharactersThan(std::string_view text, std::size_t limit);

/// The first `count` characters, or the whole text if it has no more.
[[nodiscard]] std::string_view prefixOfCharacters(std::string_view text, std::size_t count);

}  // namespace tarvo
