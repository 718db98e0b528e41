#include "Configuration/ResolvedProse.hpp"

#include <string_view>

namespace tarvo {
namespace {

constexpr std::string_view separator = "\n\n";

}  // namespace

std::string ResolvedProse::joined() const {
    std::string text;
    text.reserve(byteCount());
    for (const auto& segment : segments) {
        if (&segment != &segments.front()) text += separator;
        text += segment.text;
    }
    return text;
}

std::size_t ResolvedProse::byteCount() const {
    std::size_t count = segments.empty() ? 0 : (segments.size() - 1) * separator.size();
    for (const auto& segment : segments) count += segment.text.size();
    return count;
}

}  // namespace tarvo
