#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <limits>

#include "Mesh/LivenessFrame.hpp"
#include "Mesh/MeshA2AAcceptance.hpp"
#include "Mesh/MeshPendingWorkContext.hpp"
#include "Mesh/MeshRoutingRules.hpp"
#include "Platform/Files.hpp"
#include "Platform/SHA256.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/MeshTaskText.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {

struct MeshDesk::Posting {
    const Outgoing& message;
    UUID to;
    MeshHandle fromHandle;
    MeshHandle toHandle;
    MailOrigin origin = MailOrigin::peer;
    MeshVisibility visibility = MeshVisibility::directed;
    std::set<MeshHandle> addressees{};
    std::optional<MeshHandle> zone{};
    UUID rootTriggerID{};
    /// Of the sender's turn.
    std::int64_t senderDepth = 0;
    UUID triggerID{};
    /// The thread that it goes on with, if one is open.
    std::optional<UUID> thread{};

    [[nodiscard]] bool isAnswer() const { return origin == MailOrigin::threadContinuation; }
};

namespace {

const std::unordered_set<std::string> noBodies;
const std::set<MeshHandle> nobody;

MeshRefusal refusedByRoom(std::string message, MeshErrorCode code, bool retryable = false) {
    return {A2AErrorCode::unsupportedOperation, std::move(message),
            ErrorExtensionV1{.code = code, .retryable = retryable}};
}

MeshRefusal badMessage(std::string message) {
    return {A2AErrorCode::invalidParams, std::move(message),
            ErrorExtensionV1{.code = MeshErrorCode::validationError}};
}

MeshRefusal noPart() {
    return {A2AErrorCode::invalidRequest, "You take no part in the mesh."};
}

/// What to do about a rule's refusal.
std::string_view advice(MeshIgnoreReason reason) {
    switch (reason) {
        case MeshIgnoreReason::notAddressed:
        case MeshIgnoreReason::selfAddressed:
            return "Call agent_list_peers and address one of those.";
        case MeshIgnoreReason::senderMuted:
            return "Only the user can change that (tarvo mesh unmute). Do not send it another way.";
        case MeshIgnoreReason::outOfZone:
            return "Address it directly, or leave it.";
        case MeshIgnoreReason::duplicateOfRecent:
            return "It was delivered already: wait for the answer.";
        case MeshIgnoreReason::threadClosed:
            return "To write again, begin a new thread: agent_reply with to.";
        case MeshIgnoreReason::cascadeBudgetExhausted:
            return "It ends here. Finish what you can by yourself, and tell the user what is left.";
        case MeshIgnoreReason::recipientNotRunnable:
            return "It needs a provider first: agent_set_provider.";
        case MeshIgnoreReason::deliveryRequiresTeamAdmission:
            return "Ask for a shared channel first: agent_invite_to_channel, which the user decides.";
        case MeshIgnoreReason::crossHostUnreachable:
            return "It cannot be reached from here.";
    }
    return "";
}

MeshErrorCode codeOf(MeshIgnoreReason reason) {
    switch (reason) {
        case MeshIgnoreReason::cascadeBudgetExhausted:
            return MeshErrorCode::budgetExhausted;
        case MeshIgnoreReason::selfAddressed:
        case MeshIgnoreReason::duplicateOfRecent:
            return MeshErrorCode::loopProtection;
        default:
            return MeshErrorCode::forbidden;
    }
}

/// The same for the same message of the same sender: whoever sends it twice is known by it, and nobody can
/// take an id that another will use.
UUID triggerIDOf(const UUID& sender, const std::string& messageID) {
    if (messageID.empty()) return UUID::random();
    const auto digest = SHA256::digest(sender.text() + messageID);
    UUID id;
    std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
    return id;
}

/// What makes a message the same as another: its text and its contract, but for the id, which is always new.
std::string bodyOf(const MeshDesk::Outgoing& message) {
    if (!message.envelope) return message.text;
    const auto contract = MeshTaskText::contract(*message.envelope);
    return message.text + contract.substr(std::min(contract.size(), contract.find('\n')));
}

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
        return refusedByRoom(std::string(displayText(HumanTalkRefusal::conversationsStopped)) +
                                 " Nothing was sent. Only the user can let them go on (tarvo mesh resume).",
                             MeshErrorCode::forbidden);
    }
    if (isBlank(message.text) && !message.envelope) return badMessage("The message has no text.");
    const auto contract = message.envelope ? MeshTaskText::contract(*message.envelope) : std::string();
    const auto size = message.text.size() + contract.size();
    if (size > limits_.maxTextBytes) {
        return badMessage(
            fmt::format("The message has {} bytes, and at most {} are taken. Write the rest into a file and "
                        "say where it is.",
                        size, limits_.maxTextBytes));
    }
    if (message.text.find('\0') != std::string::npos || contract.find('\0') != std::string::npos)
        return badMessage("The message holds a null character, which no program could be given.");
    if (message.claim) {
        const auto& claim = *message.claim;
        // One that comes from here names this host first; seen again further on, it went round.
        if (claim.hostPath.size() > 1 && claim.suspectsSelfLoop(ownHosts())) {
            return refusedByRoom("This message has been here before: it went round by " +
                                     std::to_string(claim.hostPath.size()) + " hosts. It was not delivered.",
                                 MeshErrorCode::loopProtection);
        }
    }
    return std::nullopt;
}

std::optional<MeshRefusal> MeshDesk::routingRefusal(const Posting& posting) {
    const auto refusedBy = [&](MeshIgnoreReason reason) {
        return refusedByRoom(fmt::format("{} did not get it: {} {}", posting.toHandle.rawValue(),
                                         displayText(reason), advice(reason)),
                             codeOf(reason));
    };
    const auto isPerson = posting.to == personID;
    const auto agent = isPerson ? std::nullopt : parts_.directory.agent(posting.to);
    const auto talk = posting.thread ? talks_.find(*posting.thread) : talks_.end();
    const auto& bodies = posting.isAnswer() || talk == talks_.end() ? noBodies : talk->second.recentBodies;
    std::set<MeshHandle> muted;
    if (const auto ids = settings_.mutedByAgent.find(posting.to.text());
        ids != settings_.mutedByAgent.end()) {
        if (ids->second.count(posting.message.from.text()) > 0) muted.insert(posting.fromHandle);
    }
    std::optional<MeshHandle> zone;
    if (const auto found = settings_.zoneByAgent.find(posting.to.text());
        found != settings_.zoneByAgent.end())
        zone = found->second;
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
         .recipientZone = zone,
         .mutedSenders = muted,
         .threadIsOpen = !posting.thread || threads_.isOpen(*posting.thread),
         .recipientIsRunnable = isPerson || posting.isAnswer() || context.peerRuntimeSupportsMessaging,
         .cascadeRunsRemaining = remaining,
         .recentBodies = bodies,
         .body = bodyOf(posting.message)});
    if (decision.reason()) return refusedBy(*decision.reason());
    if (isPerson || posting.isAnswer()) return std::nullopt;
    const auto admitted = MeshCapabilityTiering::admit(MeshCapabilityTier::deliver, context);
    if (admitted.reason()) return refusedBy(*admitted.reason());
    return std::nullopt;
}

std::optional<MeshRefusal> MeshDesk::cascadeRefusal(const Posting& posting) {
    auto& cascade = this->cascade(posting.rootTriggerID);
    if (!posting.isAnswer() && cascade.waiting >= limits_.maxQueuedRuns) {
        return refusedByRoom(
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
                return refusedByRoom(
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
        return refusedByRoom(
            fmt::format(
                "This chain of messages would be {} hops from what began it, and it ends at {}. It was "
                "not sent. Do not send it another way: answer whoever asked you with what you have, and "
                "say what is left.",
                ceiling->depth, ceiling->ceiling),
            MeshErrorCode::loopProtection);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedDuplicateTurn>(admission)) {
        return refusedByRoom(
            "This very message was taken already. It was not delivered twice: wait for the answer.",
            MeshErrorCode::loopProtection);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedCooldown>(admission)) {
        return refusedByRoom("This agent had a turn in this chain just now. Wait, then send it again.",
                             MeshErrorCode::tooManyConcurrentRuns, true);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedCascadeBudget>(admission)) {
        return refusedByRoom(fmt::format("{} {}", displayText(MeshIgnoreReason::cascadeBudgetExhausted),
                                         advice(MeshIgnoreReason::cascadeBudgetExhausted)),
                             MeshErrorCode::budgetExhausted);
    }
    if (std::holds_alternative<CascadeAdmission::RefusedConcurrencyCeiling>(admission)) {
        return refusedByRoom(
            fmt::format("{} agents run for this chain already, and no more may. Wait until one of "
                        "them has answered.",
                        limits_.maxConcurrentRuns),
            MeshErrorCode::tooManyConcurrentRuns, true);
    }
    return std::nullopt;
}

// Sending.

void MeshDesk::notice(const UUID& id, std::string line) {
    auto& notices = notices_[id];
    notices.push_back(std::move(line));
    if (notices.size() > limits_.maxNoticesPerAgent) notices.pop_front();
}

void MeshDesk::remember(ThreadState& talk, std::string normalisedBody) const {
    if (!talk.recentBodies.insert(normalisedBody).second) return;
    talk.bodyOrder.push_back(std::move(normalisedBody));
    if (talk.bodyOrder.size() <= limits_.maxRecentBodiesPerThread) return;
    talk.recentBodies.erase(talk.bodyOrder.front());
    talk.bodyOrder.pop_front();
}

void MeshDesk::left(const MeshMailbox::Entry& entry) {
    count(entry.rootTriggerID, &Cascade::waiting, -1);
}

void MeshDesk::closeThread(const UUID& threadID) {
    threads_.cancel(threadID);
    const auto talk = talks_.find(threadID);
    if (talk == talks_.end()) return;
    if (talk->second.isAwaiting) count(talk->second.rootTriggerID, &Cascade::awaiting, -1);
    talk->second.isAwaiting = false;
    talk->second.recentBodies.clear();
    talk->second.bodyOrder.clear();
    closedThreads_.push_back(threadID);
    while (closedThreads_.size() > limits_.maxClosedThreads) {
        threads_.forget(closedThreads_.front());
        talks_.erase(closedThreads_.front());
        closedThreads_.pop_front();
    }
}

/// Mail that nobody will read: its sender learns of it, and waits for no answer.
void MeshDesk::giveUp(const MeshMailbox::Entry& entry, const MeshHandle& recipient, std::string_view why) {
    left(entry);
    if (entry.taskEnvelope) {
        change(entry.taskEnvelope->id, [&](const TaskEnvelope& task) {
            return task.finalized(A2ATaskState::failed, std::string(why), task.artifacts, task.evidence);
        });
    }
    // Whoever asked would wait for an answer that was given.
    const auto asker = entry.origin == MailOrigin::threadContinuation ? whoIs(recipient) : std::nullopt;
    if (asker) {
        notice(*asker, fmt::format("The answer of {} on thread {} was {}", entry.sender.rawValue(),
                                   entry.threadID.text(), why));
    }
    if (const auto sender = whoIs(entry.sender)) {
        const LivenessExtensionV1 frame{.reason = LivenessReason::receiverCancelled,
                                        .observedAt = now(),
                                        .peer = {.handle = recipient},
                                        .source = LivenessSource::scheduler,
                                        .detail = fmt::format("Thread {}: {}", entry.threadID.text(), why)};
        notice(*sender, LivenessFrame::render(frame));
    }
    const auto talk = talks_.find(entry.threadID);
    const bool isInUse =
        talk != talks_.end() &&
        std::any_of(talk->second.taskIDs.begin(), talk->second.taskIDs.end(), [&](const UUID& id) {
            const auto task = tasks_.find(id);
            return task != tasks_.end() && !isTerminal(task->second.envelope.state);
        });
    if (!isInUse && threads_.isOpen(entry.threadID)) closeThread(entry.threadID);
}

bool MeshDesk::put(const MeshMailbox::Entry& entry, const UUID& recipient) {
    const auto waiting = box(recipient).peek(recipient);
    const auto outcome = box(recipient).deposit(entry, recipient);
    const auto* evicting = std::get_if<MeshMailbox::DepositedEvictingOldest>(&outcome);
    if (evicting == nullptr) return false;
    for (const auto& older : waiting) {
        if (older.messageID == evicting->evicted)
            giveUp(older, handleOf(recipient), "given up unread, since newer mail took its place.");
    }
    return true;
}

MeshDesk::Sent MeshDesk::deposit(const Posting& posting, const UUID& threadID,
                                 const std::optional<TaskEnvelope>& task) {
    auto text = posting.message.text;
    if (posting.message.envelope && task)
        text += (text.empty() ? "" : "\n\n") + MeshTaskText::contract(*task);
    count(posting.rootTriggerID, &Cascade::waiting, 1);
    const bool evicts = put({.messageID = posting.triggerID,
                             .threadID = threadID,
                             .sender = posting.fromHandle,
                             .text = std::move(text),
                             .senderDepth = posting.senderDepth,
                             .rootTriggerID = posting.rootTriggerID,
                             .taskEnvelope = task,
                             .artifacts = posting.message.artifacts,
                             .origin = posting.origin,
                             .receivedAt = now()},
                            posting.to);
    return {.recipient = posting.toHandle,
            .messageID = posting.triggerID,
            .threadID = threadID,
            .taskID = task ? task->id : UUID(),
            .isReused = posting.thread.has_value(),
            .recipientRuns = posting.to != personID && parts_.hasRunningSession(posting.to),
            .evictedOldest = evicts};
}

Result<MeshDesk::Sent, MeshRefusal> MeshDesk::originateOne(const Outgoing& message, const MeshHandle& to,
                                                           const Address& address) {
    const auto recipient = whoIs(to);
    if (!recipient)
        return failure(badMessage("There is no agent with the handle " + to.rawValue() +
                                  ". Call agent_list_peers to see those that there are."));
    Posting posting{.message = message,
                    .to = *recipient,
                    .fromHandle = handleOf(message.from),
                    .toHandle = to,
                    .visibility = address.visibility,
                    .addressees = {address.to.begin(), address.to.end()},
                    .triggerID = triggerIDOf(message.from, message.messageID)};
    if (address.visibility == MeshVisibility::zone) {
        posting.zone = address.zone;
        const auto own = settings_.zoneByAgent.find(message.from.text());
        if (!posting.zone && own != settings_.zoneByAgent.end()) posting.zone = own->second;
    }
    posting.thread = threads_.openThread(posting.fromHandle, to);
    if (message.from == personID) {
        posting.origin = MailOrigin::localHuman;
        posting.rootTriggerID = UUID::random();
    } else {
        const auto& own = turn(message.from);
        posting.rootTriggerID = own.rootTriggerID;
        posting.senderDepth = own.depth;
    }
    if (auto refused = routingRefusal(posting)) return failure(*std::move(refused));
    const auto threadID = posting.thread.value_or(UUID::random());
    auto task = MeshTaskText::taskOf(message.envelope, message.text, threadID);
    if (message.envelope) {
        if (const auto valid = task.validated(); !valid)
            return failure(MeshRefusal{A2AErrorCode::invalidParams, valid.error().message(),
                                       ErrorExtensionV1{.code = MeshErrorCode::validationError,
                                                        .detail = std::string(valid.error().code())}});
        // A file may hold one that is not in memory any more, or that is not understood.
        if (tasks_.count(task.id) > 0 || fileExists(taskFile(task.id)))
            return failure(
                badMessage("There is a task with that id already. Give each contract an id of its own."));
    }
    if (!makeRoomForTask())
        return failure(
            refusedByRoom("There are as many open tasks as there can be. Finish or cancel some first.",
                          MeshErrorCode::tooManyConcurrentRuns));
    if (auto refused = cascadeRefusal(posting)) return failure(*std::move(refused));

    threads_.send(posting.fromHandle, to, [&] { return threadID; });
    auto& talk = talks_[threadID];
    if (talk.isAwaiting) count(talk.rootTriggerID, &Cascade::awaiting, -1);
    talk.isAwaiting = true;
    talk.rootTriggerID = posting.rootTriggerID;
    talk.depth = posting.senderDepth;
    talk.lastMessageAt = parts_.clock.now();
    count(talk.rootTriggerID, &Cascade::awaiting, 1);
    remember(talk, MeshRoutingRules::normalised(bodyOf(message)));
    constexpr std::size_t maxTasksPerThread = 64;
    if (talk.taskIDs.size() >= maxTasksPerThread) talk.taskIDs.erase(talk.taskIDs.begin());
    talk.taskIDs.push_back(task.id);
    add(A2ATaskRecord::begin(task, threadID, posting.fromHandle, to, now()));
    return deposit(posting, threadID, task);
}

Result<std::vector<MeshDesk::Delivery>, MeshRefusal> MeshDesk::originate(const Outgoing& message,
                                                                         const Address& address) {
    constexpr std::size_t maxRecipients = 32;
    auto recipients = address.to;
    if (address.visibility != MeshVisibility::directed) {
        recipients.clear();
        for (const auto& peer : peers(message.from)) {
            if (!peer.unreachableBecause) recipients.push_back(peer.handle);
        }
    }
    const std::lock_guard lock(mutex_);
    // It may have been removed while a person was asked about its message.
    if (message.from != personID && !ledger_.handle(message.from)) return failure(noPart());
    if (auto refused = contentRefusal(message)) return failure(*std::move(refused));
    if (address.channelID) {
        const auto channel =
            std::find_if(channels_.begin(), channels_.end(),
                         [&](const MeshChannel& candidate) { return candidate.id == *address.channelID; });
        const auto isMember = [&](const UUID& id) {
            const auto& members = channel->memberAgentIDs;
            return std::find(members.begin(), members.end(), id) != members.end();
        };
        if (channel == channels_.end() || !isMember(message.from))
            return failure(
                badMessage("You are in no channel with that id. Call agent_list_peers for yours."));
        std::erase_if(recipients, [&](const MeshHandle& handle) {
            const auto id = whoIs(handle);
            return !id || !isMember(*id);
        });
    }
    if (address.visibility == MeshVisibility::zone) {
        const auto own = settings_.zoneByAgent.find(message.from.text());
        const auto zone = address.zone                         ? address.zone
                          : own != settings_.zoneByAgent.end() ? std::optional(own->second)
                                                               : std::nullopt;
        std::erase_if(recipients, [&](const MeshHandle& handle) {
            const auto id = whoIs(handle);
            const auto theirs = id ? settings_.zoneByAgent.find(id->text()) : settings_.zoneByAgent.end();
            return theirs == settings_.zoneByAgent.end() || !zone || theirs->second != *zone;
        });
    }
    std::sort(recipients.begin(), recipients.end());
    recipients.erase(std::unique(recipients.begin(), recipients.end()), recipients.end());
    if (recipients.empty())
        return failure(
            badMessage("The message reaches nobody. Call agent_list_peers and address one of those."));
    if (recipients.size() > maxRecipients)
        return failure(
            badMessage(fmt::format("The message would go to {} agents, and at most {} are written to at "
                                   "once. Address those that must have it.",
                                   recipients.size(), maxRecipients)));
    if (message.envelope && recipients.size() > 1)
        return failure(badMessage("A task is one agent's: address exactly one."));
    std::vector<Delivery> deliveries;
    for (const auto& recipient : recipients) {
        // One id would name one message: the copies differ by whom they are for.
        auto copy = message;
        if (!copy.messageID.empty()) copy.messageID += "/" + recipient.rawValue();
        deliveries.push_back({recipient, originateOne(copy, recipient, address)});
    }
    return deliveries;
}

Result<MeshDesk::Sent, MeshRefusal> MeshDesk::send(const Outgoing& message, const MeshHandle& to) {
    auto deliveries = originate(message, {.to = {to}});
    if (!deliveries) return failure(std::move(deliveries).error());
    return std::move(deliveries->front().outcome);
}

// Answering.

Result<MeshDesk::Sent, MeshRefusal> MeshDesk::reply(const Outgoing& message, const UUID& threadID) {
    const std::lock_guard lock(mutex_);
    if (auto refused = contentRefusal(message)) return failure(*std::move(refused));
    const auto token = ledger_.token(message.from).value_or("");
    const auto decision = MeshA2AAcceptance::decide(token, threadID, ledger_, threads_);
    if (std::holds_alternative<MeshA2AAcceptance::RejectedUnknownToken>(decision)) return failure(noPart());
    if (std::holds_alternative<MeshA2AAcceptance::RejectedUnknownThread>(decision)) {
        return failure(
            badMessage("There is no thread " + threadID.text() +
                       ". Call agent_reply without arguments to see those that wait for your answer."));
    }
    if (std::holds_alternative<MeshA2AAcceptance::RejectedThreadClosed>(decision)) {
        return failure(refusedByRoom(fmt::format("Thread {} is closed: it was answered or cancelled. {}",
                                                 threadID.text(), advice(MeshIgnoreReason::threadClosed)),
                                     MeshErrorCode::forbidden));
    }
    if (const auto* other = std::get_if<MeshA2AAcceptance::RejectedNotThreadRecipient>(&decision)) {
        return failure(refusedByRoom(
            fmt::format(
                "Thread {} waits for an answer of {}, not for yours. To add to what you wrote there, send "
                "to {} again.",
                threadID.text(), other->expected.rawValue(), other->expected.rawValue()),
            MeshErrorCode::forbidden));
    }
    return replyTo(message, threadID);
}

Result<MeshDesk::Sent, MeshRefusal> MeshDesk::replyTo(const Outgoing& message, const UUID& threadID) {
    const auto thread = threads_.thread(threadID);
    const auto asker = thread ? whoIs(thread->sender) : std::nullopt;
    if (!asker) return failure(badMessage("Whoever began that thread is gone."));
    const auto talk = talks_[threadID];
    Posting posting{.message = message,
                    .to = *asker,
                    .fromHandle = thread->recipient,
                    .toHandle = thread->sender,
                    .origin = MailOrigin::threadContinuation,
                    .addressees = {thread->sender},
                    .rootTriggerID = talk.rootTriggerID,
                    .senderDepth = talk.depth + 1,
                    .triggerID = triggerIDOf(message.from, message.messageID),
                    .thread = threadID};
    if (auto refused = routingRefusal(posting)) return failure(*std::move(refused));
    if (auto refused = cascadeRefusal(posting)) return failure(*std::move(refused));
    threads_.reply(threadID, thread->recipient);
    closeThread(threadID);
    // What of it still waits unread is answered as well.
    for (const auto& entry : box(message.from).drain(message.from, [&](const MeshMailbox::Entry& entry) {
             return entry.threadID == threadID;
         }))
        left(entry);
    for (const auto& taskID : talk.taskIDs) {
        change(taskID, [&](const TaskEnvelope& task) -> std::optional<TaskEnvelope> {
            return MeshTaskText::answered(task, message.text, message.artifacts, thread->recipient);
        });
    }
    auto sent = deposit(posting, threadID, std::nullopt);
    if (!talk.taskIDs.empty()) sent.taskID = talk.taskIDs.back();
    return sent;
}

HumanTalkAvailability MeshDesk::talkAvailability(const UUID& agentID) const {
    const auto agent = parts_.directory.agent(agentID);
    const std::lock_guard lock(mutex_);
    if (settings_.isStopped) return {HumanTalkRefusal::conversationsStopped};
    if (!agent || !ledger_.handle(agentID)) return {HumanTalkRefusal::notReachable};
    if (!agent->defaultProviderID && !parts_.hasRunningSession(agentID))
        return {HumanTalkRefusal::noProviderConfigured};
    return {};
}

MeshDesk::Talk MeshDesk::talk(const MeshHandle& to, const std::string& text) {
    if (isBlank(text)) return {{HumanTalkRefusal::emptyMessage}};
    const auto recipient = agentID(to);
    if (!recipient || *recipient == personID) return {{HumanTalkRefusal::notReachable}};
    if (const auto available = talkAvailability(*recipient); available.unavailable)
        return {{available.unavailable}};
    const Outgoing message{.from = personID, .text = text};
    const auto refused = [](const MeshRefusal& refusal) {
        return Talk{{HumanTalkRefusal::notReachable}, refusal.message};
    };
    {
        const std::lock_guard lock(mutex_);
        // What the agent asked is answered by it.
        if (const auto question = threads_.openThread(to, handleOf(personID))) {
            if (const auto refusal = contentRefusal(message)) return refused(*refusal);
            const auto sent = replyTo(message, *question);
            return sent ? Talk() : refused(sent.error());
        }
    }
    const auto sent = send(message, to);
    return sent ? Talk() : refused(sent.error());
}

// Reading.

void MeshDesk::working(const MeshMailbox::Entry& entry, const MeshHandle& recipient) {
    if (!entry.taskEnvelope) return;
    change(entry.taskEnvelope->id, [&](const TaskEnvelope& task) {
        // A program may have answered before its start was noted.
        if (task.state != A2ATaskState::submitted) return std::optional<TaskEnvelope>();
        return task.transitioned(A2ATaskState::working, "Taken by " + recipient.rawValue() + ".");
    });
}

std::vector<MeshMailbox::Entry> MeshDesk::handOver(const UUID& reader,
                                                   std::vector<MeshMailbox::Entry> entries) {
    takeTurn(reader, entries);
    const bool runs = reader != personID && parts_.hasRunningSession(reader);
    for (const auto& entry : entries) {
        left(entry);
        if (const auto talk = talks_.find(entry.threadID); talk != talks_.end())
            talk->second.isWorkedOn = runs;
        working(entry, handleOf(reader));
    }
    return entries;
}

std::string MeshDesk::rendered(const std::vector<MeshMailbox::Entry>& entries) const {
    std::vector<MeshMailbox::Entry> questions;
    std::vector<MeshMailbox::Entry> answers;
    for (const auto& entry : entries) {
        (entry.origin == MailOrigin::threadContinuation ? answers : questions).push_back(entry);
    }
    return MeshTaskText::opening(questions, answers);
}

MeshMailListing MeshDesk::listed(const MeshMailbox::Entry& entry, const MeshHandle& recipient) const {
    return {.messageID = entry.messageID,
            .threadID = entry.threadID,
            .sender = entry.sender,
            .recipient = recipient,
            .text = entry.text,
            .taskID = entry.taskEnvelope ? std::optional(entry.taskEnvelope->id) : std::nullopt,
            .receivedAt = entry.receivedAt};
}

void MeshDesk::noticeGone(const UUID& asker) {
    const auto own = handleOf(asker);
    for (auto& [id, talk] : talks_) {
        if (!talk.isAwaiting || !talk.isWorkedOn) continue;
        const auto thread = threads_.thread(id);
        const auto worker = thread && thread->sender == own ? whoIs(thread->recipient) : std::nullopt;
        if (!worker || parts_.hasRunningSession(*worker)) continue;
        talk.isWorkedOn = false;
        notice(asker, LivenessFrame::render(
                          {.reason = LivenessReason::exited,
                           .observedAt = now(),
                           .peer = {.handle = thread->recipient},
                           .source = LivenessSource::scheduler,
                           .detail = fmt::format(
                               "Thread {} stays open: start it again, or write to it again.", id.text())}));
    }
}

MeshInbox MeshDesk::read(const UUID& reader) {
    const std::lock_guard lock(mutex_);
    noticeGone(reader);
    const auto entries = handOver(reader, box(reader).drain(reader));
    MeshInbox inbox;
    for (const auto& entry : entries) inbox.mail.push_back(listed(entry, handleOf(reader)));
    inbox.rendered = rendered(entries);
    if (const auto notices = notices_.find(reader); notices != notices_.end()) {
        inbox.notices.assign(notices->second.begin(), notices->second.end());
        notices_.erase(notices);
    }
    return inbox;
}

std::vector<MeshMailListing> MeshDesk::mail(const std::optional<UUID>& recipient) const {
    const std::lock_guard lock(mutex_);
    std::vector<MeshMailListing> mail;
    const auto list = [&](const UUID& id) {
        for (const auto& entry : box(id).peek(id)) mail.push_back(listed(entry, handleOf(id)));
    };
    if (recipient) {
        list(*recipient);
        return mail;
    }
    list(personID);
    for (const auto& id : mailbox_.pendingAgentIDs()) list(id);
    return mail;
}

std::vector<MeshMailListing> MeshDesk::takePersonMail() {
    return read(personID).mail;
}

MeshThreadListing MeshDesk::listed(const MeshThreadRegistry::Thread& thread) const {
    const auto talk = talks_.find(thread.id);
    return {.id = thread.id,
            .sender = thread.sender,
            .recipient = thread.recipient,
            .isOpen = thread.isOpen,
            .messageCount = thread.messageCount,
            .lastMessageAt = {talk != talks_.end() ? talk->second.lastMessageAt : Milliseconds()}};
}

std::vector<MeshThreadListing> MeshDesk::threads() const {
    const std::lock_guard lock(mutex_);
    std::vector<MeshThreadListing> threads;
    for (const auto& [id, talk] : talks_) {
        if (const auto thread = threads_.thread(id)) threads.push_back(listed(*thread));
    }
    std::sort(threads.begin(), threads.end(), [](const auto& a, const auto& b) {
        return a.lastMessageAt != b.lastMessageAt ? a.lastMessageAt < b.lastMessageAt : a.id < b.id;
    });
    return threads;
}

std::vector<MeshThreadListing> MeshDesk::awaiting(const UUID& reader) const {
    auto all = threads();
    const std::lock_guard lock(mutex_);
    const auto own = handleOf(reader);
    std::erase_if(all,
                  [&](const MeshThreadListing& thread) { return !thread.isOpen || thread.recipient != own; });
    return all;
}

MeshDesk::Opening MeshDesk::opening(const UUID& agentID) const {
    const std::lock_guard lock(mutex_);
    Opening opening;
    const auto entries = mailbox_.peek(agentID);
    for (const auto& entry : entries) opening.messageIDs.push_back(entry.messageID);
    opening.text = rendered(entries);
    return opening;
}

void MeshDesk::begun(const UUID& agentID, const std::vector<UUID>& messageIDs, const UUID& launchedBy) {
    const std::lock_guard lock(mutex_);
    const auto given = handOver(agentID, mailbox_.drain(agentID, [&](const MeshMailbox::Entry& entry) {
        return std::find(messageIDs.begin(), messageIDs.end(), entry.messageID) != messageIDs.end();
    }));
    if (!given.empty()) return;
    if (launchedBy == personID) {
        turns_.erase(agentID);
        return;
    }
    auto inherited = turn(launchedBy);
    // One that launches itself goes on with its own turn: it begins no chain anew.
    if (launchedBy != agentID) ++inherited.depth;
    turns_[agentID] = inherited;
}

void MeshDesk::revoke(const UUID& agentID) {
    const std::lock_guard lock(mutex_);
    const auto own = ledger_.handle(agentID);
    if (!own) return;
    for (const auto& entry : mailbox_.drain(agentID))
        giveUp(entry, *own, "given up unread, since the agent was removed.");
    for (const auto& threadID : threads_.openThreadIDs()) {
        const auto thread = threads_.thread(threadID);
        if (thread->recipient != *own && thread->sender != *own) continue;
        const auto talk = talks_[threadID];
        closeThread(threadID);
        for (const auto& taskID : talk.taskIDs) {
            change(taskID, [&](const TaskEnvelope& task) {
                return task.finalized(A2ATaskState::failed, own->rawValue() + " was removed.", task.artifacts,
                                      task.evidence);
            });
        }
        const auto asker = thread->recipient == *own ? whoIs(thread->sender) : std::nullopt;
        if (asker) {
            notice(*asker, LivenessFrame::render({.reason = LivenessReason::receiverCancelled,
                                                  .observedAt = now(),
                                                  .peer = {.handle = *own},
                                                  .source = LivenessSource::scheduler,
                                                  .detail = fmt::format("Thread {}: the agent was removed.",
                                                                        threadID.text())}));
        }
    }
    ledger_.revoke(agentID);
    turns_.erase(agentID);
    notices_.erase(agentID);
}

}  // namespace tarvo
