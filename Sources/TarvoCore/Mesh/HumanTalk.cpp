#include "Mesh/HumanTalk.hpp"

namespace tarvo {

std::string_view rawValue(HumanTalkRefusal refusal) {
    switch (refusal) {
        case HumanTalkRefusal::emptyMessage:
            return "emptyMessage";
        case HumanTalkRefusal::meshUnavailable:
            return "meshUnavailable";
        case HumanTalkRefusal::noProviderConfigured:
            return "noProviderConfigured";
        case HumanTalkRefusal::notReachable:
            return "notReachable";
        case HumanTalkRefusal::conversationsStopped:
            return "conversationsStopped";
    }
    return "meshUnavailable";
}

std::string_view displayText(HumanTalkRefusal refusal) {
    switch (refusal) {
        case HumanTalkRefusal::emptyMessage:
            return "Nothing to send.";
        case HumanTalkRefusal::meshUnavailable:
            return "Agent messaging isn't running yet.";
        case HumanTalkRefusal::noProviderConfigured:
            return "No AI provider is configured for this agent.";
        case HumanTalkRefusal::notReachable:
            return "This agent can't be reached right now.";
        case HumanTalkRefusal::conversationsStopped:
            return "Agent conversations are stopped.";
    }
    return "Agent messaging isn't running yet.";
}

std::string_view HumanTalkAvailability::promptText() const {
    return unavailable ? displayText(*unavailable) : "Press T to talk";
}

std::optional<std::string_view> HumanTalkOutcome::refusalText() const {
    return refused ? std::optional(displayText(*refused)) : std::nullopt;
}

}  // namespace tarvo
