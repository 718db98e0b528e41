#pragma once

#include <string>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// The JSON that outside tools and people read: sorted keys, slashes as they are.
namespace ProviderJSON {

[[nodiscard]] constexpr JSONStyle encoder(bool pretty) {
    return {.escapedSlashes = false, .pretty = pretty};
}

/// A `JSONValue` or a record with a wire form; "{}" when it holds a number that is not finite.
template <class T>
[[nodiscard]] std::string serialize(const T& value, bool pretty) {
    return tryEncodeJSON(value, encoder(pretty)).value_or("{}");
}

}  // namespace ProviderJSON
}  // namespace tarvo
