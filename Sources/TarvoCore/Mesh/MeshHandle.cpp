#include "Mesh/MeshHandle.hpp"

#include <algorithm>

#include "Text/Folding.hpp"

namespace tarvo {
namespace {

bool isHandleLetterOrDigit(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

}  // namespace

bool MeshHandle::isValid(std::string_view text) {
    return !text.empty() && text.size() <= maxLength && isHandleLetterOrDigit(text.front()) &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return isHandleLetterOrDigit(c) || c == '-' || c == '_'; });
}

std::optional<MeshHandle> MeshHandle::make(std::string_view text) {
    if (!isValid(text)) return std::nullopt;
    return MeshHandle(std::string(text));
}

MeshHandle MeshHandle::normalising(std::string_view text) {
    std::string handle;
    // The bytes of a scalar beyond ASCII fall into one run, so that bytes need not be told from scalars.
    for (const char c : lowerCased(text)) {
        if (handle.size() == maxLength) break;
        if (isHandleLetterOrDigit(c)) {
            handle += c;
        } else if (!handle.empty() && handle.back() != '-') {
            handle += '-';
        }
    }
    while (handle.ends_with('-')) handle.pop_back();
    return make(handle).value_or(unknown());
}

}  // namespace tarvo
