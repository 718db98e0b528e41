#include "Providers/ContextBody.hpp"

namespace tarvo {
namespace {

constexpr std::string_view opening =
    "Fennimark-managed context, resolved from `.fennimark/*` for this project. This block is regenerated "
    "automatically — edit `.fennimark/*`, not the text between the markers.";
constexpr std::string_view betweenSections = "\n\n";

}  // namespace

ContextBody::ContextBody(const ProviderResolvedInput& input) : text_(opening) {
    const auto memory = input.memoryText();
    if (memory.empty()) return;
    text_ += betweenSections;
    text_ += memory;
}

void ContextBody::section(std::string_view heading, std::string_view introduction) {
    text_ += betweenSections;
    text_ += heading;
    text_ += '\n';
    text_ += introduction;
}

void ContextBody::item(std::string_view name, std::initializer_list<std::string_view> rest) {
    text_ += "\n- **";
    text_ += name;
    text_ += "**";
    for (const auto piece : rest) text_ += piece;
}

}  // namespace tarvo
