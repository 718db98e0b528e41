#include "Canvas/CanvasTextBox.hpp"

#include <algorithm>
#include <cmath>

#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

double positiveNumber(const CanvasElement& element, std::string_view key, double otherwise) {
    const auto* member = element.extra.find(key);
    const auto number = member != nullptr ? member->doubleValue() : std::nullopt;
    return number && std::isfinite(*number) && *number > 0 ? *number : otherwise;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    while (true) {
        const auto end = text.find('\n');
        auto line = text.substr(0, end);
        if (line.ends_with('\r')) line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) return lines;
        text.remove_prefix(end + 1);
    }
}

}  // namespace

CanvasTextBox CanvasTextBox::of(const CanvasElement& element) {
    CanvasTextBox box;
    box.fontSize = positiveNumber(element, "fontSize", 20);
    box.lineAdvance = box.fontSize * positiveNumber(element, "lineHeight", 1.25);
    if (element.text) box.lines = linesOf(*element.text);
    return box;
}

CanvasRect CanvasTextBox::boundsOf(const CanvasElement& element) {
    auto bounds = element.bounds();
    if (element.width != 0 && element.height != 0) return bounds;
    // Letters of most typefaces are a little wider than half their height.
    constexpr double widthOfLetter = 0.55;
    const auto box = of(element);
    std::size_t longest = 0;
    for (const auto line : box.lines) longest = std::max(longest, characterCount(line));
    bounds.maxX = bounds.minX + static_cast<double>(longest) * box.fontSize * widthOfLetter;
    bounds.maxY = bounds.minY + static_cast<double>(box.lines.size()) * box.lineAdvance;
    return bounds;
}

}  // namespace tarvo
