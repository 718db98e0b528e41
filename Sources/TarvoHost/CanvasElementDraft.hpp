#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Canvas/CanvasElement.hpp"
#include "JSON/JSONValue.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Elements as a model describes them, made into whole ones: ids, sizes of text, points of lines and labels
/// in shapes are filled in where they are left out.
namespace CanvasElementDraft {

inline constexpr std::size_t idCharacterLimit = 128;

/// The element that the object at that place of a list describes, and its label behind it; or what is wrong
/// with it, in words for the model.
[[nodiscard]] Result<std::vector<CanvasElement>, std::string> elements(const JSONValue& from,
                                                                       std::size_t place);

}  // namespace CanvasElementDraft
}  // namespace tarvo
