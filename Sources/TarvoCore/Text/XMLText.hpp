#pragma once

#include <string>
#include <string_view>

namespace tarvo {

/// The text as character data or as the value of a quoted attribute of an XML 1.0 document (W3C, fifth
/// edition, section 2.2): markup is escaped, and what no such document can hold is U+FFFD.
[[nodiscard]] std::string xmlEscaped(std::string_view text);

}  // namespace tarvo
