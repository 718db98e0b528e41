#pragma once

#include <string>
#include <string_view>

namespace tarvo {

// All of these replace broken UTF-8 by U+FFFD and depend on no locale.

/// The text for a search that tells neither case nor diacritics apart: decomposed, its nonspacing marks (Mn)
/// dropped, case-folded, and composed again (NFC). "Éa" gives "ea", "ß" gives "ss".
[[nodiscard]] std::string foldedCaseAndDiacritics(std::string_view text);

/// Unicode's full lower case, without the rules that look at neighbours: a final sigma stays a plain one.
[[nodiscard]] std::string lowerCased(std::string_view text);

/// Unicode's full case folding: texts that differ in case alone become equal. "Straße" gives "strasse".
[[nodiscard]] std::string caseFolded(std::string_view text);

}  // namespace tarvo
