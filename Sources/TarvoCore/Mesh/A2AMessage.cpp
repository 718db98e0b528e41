#include "Mesh/A2AMessage.hpp"

namespace tarvo {

std::string A2AMessage::textContent() const {
    std::string text;
    for (const auto& part : content) {
        if (part.text) text += *part.text;
    }
    return text;
}

}  // namespace tarvo
