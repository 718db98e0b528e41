#include "Mesh/A2ACapabilityDigest.hpp"

#include <fmt/format.h>

namespace tarvo {

A2ACapabilityDigest::A2ACapabilityDigest(const A2AAgentCard& card)
    : agentName(card.name),
      summary(card.description),
      protocolVersion(card.protocolVersion),
      capabilities{{"streaming", "Streaming", card.capabilities.streaming,
                    "Incremental output while the agent works."},
                   {"pushNotifications", "Push notifications", card.capabilities.pushNotifications,
                    "Unsolicited updates pushed to a subscriber."}} {
    if (!card.supportedInterfaces.empty()) endpoint = card.supportedInterfaces.front().url;
    for (const auto& skill : card.skills)
        skills.push_back({skill.id, skill.name, skill.description, skill.tags});
    for (const auto& extension : card.capabilities.extensions) {
        extensions.push_back(
            {extension.uri, extensionShortName(extension.uri), extension.description, extension.required});
    }
}

std::string A2ACapabilityDigest::headline() const {
    return fmt::format("{} {} · {} {}", skills.size(), skills.size() == 1 ? "skill" : "skills",
                       extensions.size(), extensions.size() == 1 ? "extension" : "extensions");
}

std::string A2ACapabilityDigest::extensionShortName(std::string_view uri) {
    std::string_view last;
    std::string_view beforeLast;
    auto rest = uri;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const auto piece = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (piece.empty()) continue;
        beforeLast = last;
        last = piece;
    }
    return beforeLast.empty() ? std::string(uri) : fmt::format("{}/{}", beforeLast, last);
}

}  // namespace tarvo
