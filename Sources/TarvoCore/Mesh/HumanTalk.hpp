#pragma once

#include <optional>
#include <string_view>

namespace tarvo {

/// Why a person's message could not be sent.
enum class HumanTalkRefusal {
    emptyMessage,
    meshUnavailable,
    noProviderConfigured,
    notReachable,
    conversationsStopped,
};
/// The name of the case.
[[nodiscard]] std::string_view rawValue(HumanTalkRefusal refusal);
[[nodiscard]] std::string_view displayText(HumanTalkRefusal refusal);

/// Whether a person can talk to an agent; the default is that they can.
struct HumanTalkAvailability {
    std::optional<HumanTalkRefusal> unavailable{};

    [[nodiscard]] std::string_view promptText() const;
    bool operator==(const HumanTalkAvailability&) const = default;
};

/// What became of a person's message; the default is that it was delivered.
struct HumanTalkOutcome {
    std::optional<HumanTalkRefusal> refused{};

    [[nodiscard]] std::optional<std::string_view> refusalText() const;
    bool operator==(const HumanTalkOutcome&) const = default;
};

}  // namespace tarvo
