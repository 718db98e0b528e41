#pragma once

namespace tarvo {

/// Unicode's letters and digits, with the marks that letters carry: the general categories L, M and N. A mark
/// belongs to its letter, so that a word in any script stays whole.
[[nodiscard]] bool isAlphanumeric(char32_t codePoint);

}  // namespace tarvo
