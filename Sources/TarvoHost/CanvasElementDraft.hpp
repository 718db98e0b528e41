#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/CanvasElement.hpp"
#include "JSON/JSONValue.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Elements as a model describes them, made into whole ones: ids, sizes of text, points of lines, labels in
/// shapes and whatever other programs expect are filled in where they are left out.
namespace CanvasElementDraft {

inline constexpr std::size_t idCharacterLimit = 128;
/// No number in a description lies further from 0, but for a seed: sums of them stay finite, and exact to a
/// millionth.
inline constexpr double numberLimit = 1e9;

struct Place {
    /// In the list.
    std::size_t index = 0;
    /// What the element is called when the description names no id.
    std::string freshID;
};

/// The element that the object at that place of a list describes, and its label behind it; or what is wrong
/// with it, in words for the model. Nothing that the model asked for is dropped in silence.
[[nodiscard]] Result<std::vector<CanvasElement>, std::string> elements(const JSONValue& from,
                                                                       const Place& place);

struct Size {
    double width = 0;
    double height = 0;
};
/// What a text takes, by rule of thumb: nobody here has the font.
[[nodiscard]] Size sizeOfText(std::string_view text, double fontSize);

}  // namespace CanvasElementDraft
}  // namespace tarvo
