#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>

#include "Mesh/MeshRoutingRules.hpp"
#include "TarvoHost/MeshPosting.hpp"
#include "TarvoHost/MeshTaskText.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

const std::unordered_set<std::string> noBodies;

const std::set<std::string>& ownHosts() {
    static const auto hosts = [] {
        std::set<std::string> names{"localhost", "127.0.0.1", "::1"};
        std::array<char, 256> name{};
        if (::gethostname(name.data(), name.size() - 1) == 0 && name[0] != '\0') names.insert(name.data());
        return names;
    }();
    return hosts;
}

}  // namespace

// What began a run, and what it may still lead to.

MeshDesk::Turn& MeshDesk::turn(const UUID& agentID) {
    const auto at = parts_.clock.now();
    auto& turn = turns_[agentID];
    const auto age = at - turn.begunAt;
    if (turn.rootTriggerID == UUID() || age > limits_.cascadeLifeMS || age < -limits_.cascadeLifeMS)
        turn = {UUID::random(), 0, at};
    return turn;
}

MeshDesk::Cascade& MeshDesk::cascade(const UUID& root) {
    const auto [at, isNew] = cascades_.try_emplace(root);
    if (isNew) {
        auto& admission = at->second.admission;
        admission.maxConcurrentRuns = limits_.maxConcurrentRuns;
        admission.maxRunsPerCascade = limits_.maxRunsPerCascade;
        admission.maxQueuedRuns = limits_.maxQueuedRuns;
        admission.maxCascadeDepth = limits_.maxCascadeDepth;
        cascadeOrder_.push_back(root);
        while (cascadeOrder_.size() > limits_.maxCascades) {
            cascades_.erase(cascadeOrder_.front());
            cascadeOrder_.pop_front();
        }
    }
    return at->second;
}

void MeshDesk::count(const UUID& root, std::int64_t Cascade::*member, std::int64_t change) {
    const auto found = cascades_.find(root);
    if (found == cascades_.end()) return;
    auto& value = found->second.*member;
    value = std::max<std::int64_t>(0, value + change);
}

std::int64_t MeshDesk::runsInFlight(const UUID& root, const UUID& but) const {
    std::int64_t running = 0;
    for (const auto& [agent, turn] : turns_) {
        if (agent != but && turn.rootTriggerID == root && turn.depth > 0 && parts_.hasRunningSession(agent))
            ++running;
    }
    return running;
}

/// What an agent was given is what its turn comes from, the deepest of it. An answer brings it back to where
/// it asked from.
void MeshDesk::takeTurn(const UUID& agentID, const std::vector<MeshMailbox::Entry>& from) {
    std::optional<Turn> taken;
    for (const auto& entry : from) {
        Turn turn{entry.rootTriggerID, 0, parts_.clock.now()};
        if (entry.origin == MailOrigin::peer) turn.depth = entry.senderDepth + 1;
        if (entry.origin == MailOrigin::threadContinuation) {
            const auto talk = talks_.find(entry.threadID);
            turn.depth = talk != talks_.end() ? talk->second.depth : entry.senderDepth;
        }
        if (!taken || turn.depth > taken->depth) taken = turn;
    }
    if (taken) turns_[agentID] = *taken;
}

// The rules, in the order in which they are asked.

std::optional<MeshRefusal> MeshDesk::contentRefusal(const Outgoing& message) const {
    if (settings_.isStopped) {
        return MeshRefusal::byRoom(
            std::string(displayText(HumanTalkRefusal::conversationsStopped)) +
                " Nothing was sent. Only the user can let them go on (tarvo mesh resume).",
            MeshErrorCode::forbidden);
    }
    if (isBlank(message.text) && !message.envelope)
        return MeshRefusal::badMessage("The message has no text.");
    const auto contract = message.envelope ? MeshTaskText::contract(*message.envelope) : std::string();
    const auto size = message.text.size() + contract.size();
    if (size > limits_.maxTextBytes) {
        return MeshRefusal::badMessage(
            fmt::format("The message has {} bytes, and at most {} are taken. Write the rest into a file and "
                        "say where it is.",
                        size, limits_.maxTextBytes));
    }
    if (message.text.find('\0') != std::string::npos || contract.find('\0') != std::string::npos)
        return MeshRefusal::badMessage(
            "The message holds a null character, which no program could be given.");
    if (message.claim) {
        const auto& claim = *message.claim;
        // One that comes from here names this host first; seen again further on, it went round.
        if (claim.hostPath.size() > 1 && claim.suspectsSelfLoop(ownHosts())) {
            return MeshRefusal::byRoom("This message has been here before: it went round by " +
                                           std::to_string(claim.hostPath.size()) +
                                           " hosts. It was not delivered.",
                                       MeshErrorCode::loopProtection);
        }
    }
    return std::nullopt;
}

std::optional<MeshRefusal> MeshDesk::routingRefusal(const Posting& posting) {
    const auto isPerson = posting.to == personID;
    const auto agent = isPerson ? std::nullopt : parts_.directory.agent(posting.to);
    const auto talk = posting.thread ? talks_.find(*posting.thread) : talks_.end();
    const auto& bodies = posting.isAnswer() || talk == talks_.end() ? noBodies : talk->second.recentBodies;
    std::set<MeshHandle> muted;
    if (const auto ids = settings_.mutedByAgent.find(posting.to.text());
        ids != settings_.mutedByAgent.end()) {
        if (ids->second.count(posting.message.from.text()) > 0) muted.insert(posting.fromHandle);
    }
    auto& cascade = this->cascade(posting.rootTriggerID);
    auto remaining = cascade.admission.remainingRuns(posting.rootTriggerID);
    if (!posting.isAnswer()) {
        const bool holdsItsRun = talk != talks_.end() && talk->second.isAwaiting &&
                                 talk->second.rootTriggerID == posting.rootTriggerID;
        remaining -= cascade.awaiting + (holdsItsRun ? 0 : 1);
    }
    const auto context = agent ? reach(posting.message.from, *agent) : MeshCapabilityContext{};
    const auto decision = MeshRoutingRules::decide(
        {.sender = posting.fromHandle,
         .recipient = posting.toHandle,
         .visibility = posting.visibility,
         .addressees = posting.addressees,
         .messageZone = posting.zone,
         .recipientZone = zoneOf(posting.to),
         .mutedSenders = muted,
         .threadIsOpen = !posting.thread || threads_.isOpen(*posting.thread),
         .recipientIsRunnable = isPerson || posting.isAnswer() || context.peerRuntimeSupportsMessaging,
         .cascadeRunsRemaining = remaining,
         .recentBodies = bodies,
         .body = MeshTaskText::body(posting.message.text, posting.message.envelope)});
    if (decision.reason()) return MeshRefusal::byRule(*decision.reason(), posting.toHandle);
    if (isPerson || posting.isAnswer()) return std::nullopt;
    const auto admitted = MeshCapabilityTiering::admit(MeshCapabilityTier::deliver, context);
    if (admitted.reason()) return MeshRefusal::byRule(*admitted.reason(), posting.toHandle);
    return std::nullopt;
}

std::optional<MeshRefusal> MeshDesk::cascadeRefusal(const Posting& posting) {
    auto& cascade = this->cascade(posting.rootTriggerID);
    if (!posting.isAnswer() && cascade.waiting >= limits_.maxQueuedRuns) {
        return MeshRefusal::byRoom(
            fmt::format(
                "{} messages of this chain wait to be read already, and no more may. Wait until some of "
                "them are answered, or do the work yourself.",
                cascade.waiting),
            MeshErrorCode::tooManyConcurrentRuns, true);
    }
    CascadeAdmission::Turn turn{.rootTriggerID = posting.rootTriggerID,
                                .triggerID = posting.triggerID,
                                .agentID = posting.to,
                                .origin = CascadeAdmission::Human{},
                                .now = parts_.clock.now()};
    if (posting.message.from != personID) {
        auto depth = posting.senderDepth;
        if (const auto& claim = posting.message.claim) {
            const auto remaining = cascade.admission.remainingRuns(posting.rootTriggerID);
            const CascadeTreeBudget local{remaining, CascadeTreeBudget::maxCredits};
            const auto resolved = CascadeAdmission::resolve(*claim, depth, local, local);
            depth = resolved.effectiveDepth - 1;
            if (!posting.isAnswer() && resolved.effectiveBudget.isExhausted()) {
                return MeshRefusal::byRoom(
                    "The message says itself that its chain may not go on: its budget of runs "
                    "or credits is spent.",
                    MeshErrorCode::budgetExhausted);
            }
        }
        if (posting.isAnswer()) {
            turn.origin = CascadeAdmission::ThreadContinuation{depth};
        } else {
            turn.origin = CascadeAdmission::AgentReply{depth};
            // Whoever runs already reads it there: no run begins.
            if (posting.to != personID && !parts_.hasRunningSession(posting.to))
                turn.inFlight = runsInFlight(posting.rootTriggerID, posting.to);
        }
    }
    const auto admission = cascade.admission.admit(turn);
    if (const auto* ceiling = std::get_if<CascadeAdmission::RefusedDepthCeiling>(&admission)) {
        return MeshRefusal::byRoom(
            fmt::format(
                "This chain of messages would be {} hops from what began it, and it ends at {}. It was "
                "not sent. Do not send it another way: answer whoever asked you with what you have, and "
                "say what is left.",
                ceiling->depth, ceiling->ceiling),
            MeshErrorCode::loopProtection);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedDuplicateTurn>(admission)) {
        return MeshRefusal::byRoom(
            "This very message was taken already. It was not delivered twice: wait for the answer.",
            MeshErrorCode::loopProtection);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedCooldown>(admission)) {
        return MeshRefusal::byRoom("This agent had a turn in this chain just now. Wait, then send it again.",
                                   MeshErrorCode::tooManyConcurrentRuns, true);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedCascadeBudget>(admission)) {
        return MeshRefusal::byRoom(fmt::format("{} {}", displayText(MeshIgnoreReason::cascadeBudgetExhausted),
                                               MeshRefusal::advice(MeshIgnoreReason::cascadeBudgetExhausted)),
                                   MeshErrorCode::budgetExhausted);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedConcurrencyCeiling>(admission)) {
        return MeshRefusal::byRoom(
            fmt::format("{} agents run for this chain already, and no more may. Wait until one of "
                        "them has answered.",
                        limits_.maxConcurrentRuns),
            MeshErrorCode::tooManyConcurrentRuns, true);
    }
    return std::nullopt;
}

}  // namespace tarvo
