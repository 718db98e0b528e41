#pragma once

#include <optional>
#include <string_view>

namespace tarvo {

/// The rule that keeps a message from its recipient.
enum class MeshIgnoreReason {
    notAddressed,
    selfAddressed,
    senderMuted,
    outOfZone,
    duplicateOfRecent,
    threadClosed,
    cascadeBudgetExhausted,
    recipientNotRunnable,
    deliveryRequiresTeamAdmission,
    crossHostUnreachable,
};
/// The name of the case.
[[nodiscard]] std::string_view rawValue(MeshIgnoreReason reason);
/// A sentence for a person or a model.
[[nodiscard]] std::string_view displayText(MeshIgnoreReason reason);

/// Whether a message reaches its recipient. It costs nothing when it does not.
class MeshDeliveryDecision {
  public:
    static MeshDeliveryDecision deliver() { return {}; }
    static MeshDeliveryDecision ignoredByRule(MeshIgnoreReason reason) {
        return MeshDeliveryDecision(reason);
    }

    [[nodiscard]] bool isDelivered() const { return !reason_; }
    /// Nothing when it is delivered.
    [[nodiscard]] std::optional<MeshIgnoreReason> reason() const { return reason_; }
    bool operator==(const MeshDeliveryDecision&) const = default;

  private:
    MeshDeliveryDecision() = default;
    explicit MeshDeliveryDecision(MeshIgnoreReason reason) : reason_(reason) {}

    std::optional<MeshIgnoreReason> reason_;
};

/// Who decided that a message gets no answer.
enum class MeshDeclineOrigin { rule, model };
[[nodiscard]] std::string_view rawValue(MeshDeclineOrigin origin);
[[nodiscard]] std::string_view displayLabel(MeshDeclineOrigin origin);

}  // namespace tarvo
