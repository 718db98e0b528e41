#include "Mesh/MeshRoutingRules.hpp"

#include "Text/Folding.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo::MeshRoutingRules {
namespace {

/// The rule that the message's visibility breaks.
std::optional<MeshIgnoreReason> brokenVisibility(const MeshRoutingContext& context) {
    switch (context.visibility) {
        case MeshVisibility::room:
            return std::nullopt;
        case MeshVisibility::directed:
            if (context.addressees.contains(context.recipient)) return std::nullopt;
            return MeshIgnoreReason::notAddressed;
        case MeshVisibility::zone:
            if (context.messageZone && context.messageZone == context.recipientZone) return std::nullopt;
            return MeshIgnoreReason::outOfZone;
    }
    return MeshIgnoreReason::notAddressed;
}

std::optional<MeshIgnoreReason> brokenRule(const MeshRoutingContext& context) {
    if (context.sender == context.recipient) return MeshIgnoreReason::selfAddressed;
    if (context.mutedSenders.contains(context.sender)) return MeshIgnoreReason::senderMuted;
    if (!context.threadIsOpen) return MeshIgnoreReason::threadClosed;
    if (const auto reason = brokenVisibility(context)) return reason;
    if (!context.recipientIsRunnable) return MeshIgnoreReason::recipientNotRunnable;
    if (context.cascadeRunsRemaining < 1) return MeshIgnoreReason::cascadeBudgetExhausted;
    if (!context.recentBodies.empty() && context.recentBodies.contains(normalised(context.body)))
        return MeshIgnoreReason::duplicateOfRecent;
    return std::nullopt;
}

}  // namespace

MeshDeliveryDecision decide(const MeshRoutingContext& context) {
    const auto reason = brokenRule(context);
    return reason ? MeshDeliveryDecision::ignoredByRule(*reason) : MeshDeliveryDecision::deliver();
}

std::string normalised(std::string_view body) {
    auto text = lowerCased(body);
    // Moved together in place: what is written never overtakes what is read, as a blank stands for at least
    // one byte of white space.
    std::size_t written = 0;
    bool isBehindSpace = false;
    for (std::size_t read = 0; read < text.size();) {
        const auto next = firstCodePoint(std::string_view(text).substr(read));
        if (isWhiteSpace(next.codePoint)) {
            isBehindSpace = written > 0;
            read += next.length;
            continue;
        }
        if (isBehindSpace) text[written++] = ' ';
        isBehindSpace = false;
        for (const auto end = read + next.length; read < end;) text[written++] = text[read++];
    }
    text.resize(written);
    return text;
}

}  // namespace tarvo::MeshRoutingRules
