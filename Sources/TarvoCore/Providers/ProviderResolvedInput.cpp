#include "Providers/ProviderResolvedInput.hpp"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tarvo {
namespace {

/// A file's name as one line within a comment, which it cannot end: names come from repositories that nobody
/// vouches for.
void appendWithinComment(std::string& text, std::string_view filename) {
    for (const char c : filename) {
        if (c == '>') {
            text += "&#62;";
        } else {
            text += c == '\n' || c == '\r' ? ' ' : c;
        }
    }
}

}  // namespace

std::string ProviderResolvedInput::memoryText() const {
    std::vector<const ProviderMemoryFile*> inOrder;
    std::size_t bytes = 0;
    for (const auto& file : memoryFiles) {
        inOrder.push_back(&file);
        bytes += file.text.size() + file.filename.size() + 32;
    }
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [](const auto* a, const auto* b) { return a->filename < b->filename; });
    std::string text;
    text.reserve(bytes);
    for (const auto* file : inOrder) {
        if (file != inOrder.front()) text += "\n\n";
        if (inOrder.size() > 1) {
            text += "<!-- memory: ";
            appendWithinComment(text, file->filename);
            text += " -->\n";
        }
        text += file->text;
    }
    return text;
}

}  // namespace tarvo
