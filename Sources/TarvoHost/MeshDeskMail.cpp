#include <fmt/format.h>

#include <algorithm>

#include "Mesh/LivenessFrame.hpp"
#include "Mesh/MeshA2AAcceptance.hpp"
#include "Mesh/MeshRoutingRules.hpp"
#include "Platform/Files.hpp"
#include "Platform/SHA256.hpp"
#include "TarvoHost/MeshPosting.hpp"
#include "TarvoHost/MeshTaskText.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

/// The same for the same message of the same sender: whoever sends it twice is known by it, and nobody can
/// take an id that another will use.
UUID triggerIDOf(const UUID& sender, const std::string& messageID) {
    if (messageID.empty()) return UUID::random();
    const auto digest = SHA256::digest(sender.text() + messageID);
    UUID id;
    std::copy_n(digest.begin(), id.bytes.size(), id.bytes.begin());
    return id;
}

}  // namespace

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
        return failure(MeshRefusal::badMessage("There is no agent with the handle " + to.rawValue() +
                                               ". Call agent_list_peers to see those that there are."));
    Posting posting{.message = message,
                    .to = *recipient,
                    .fromHandle = handleOf(message.from),
                    .toHandle = to,
                    .visibility = address.visibility,
                    .addressees = {address.to.begin(), address.to.end()},
                    .triggerID = triggerIDOf(message.from, message.messageID)};
    if (address.visibility == MeshVisibility::zone)
        posting.zone = address.zone ? address.zone : zoneOf(message.from);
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
            return failure(MeshRefusal::badMessage(
                "There is a task with that id already. Give each contract an id of its own."));
    }
    if (!makeRoomForTask())
        return failure(
            MeshRefusal::byRoom("There are as many open tasks as there can be. Finish or cancel some first.",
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
    remember(talk, MeshRoutingRules::normalised(MeshTaskText::body(message.text, message.envelope)));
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
    if (message.from != personID && !ledger_.handle(message.from)) return failure(MeshRefusal::noPart());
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
            return failure(MeshRefusal::badMessage(
                "You are in no channel with that id. Call agent_list_peers for yours."));
        std::erase_if(recipients, [&](const MeshHandle& handle) {
            const auto id = whoIs(handle);
            return !id || !isMember(*id);
        });
    }
    if (address.visibility == MeshVisibility::zone) {
        const auto zone = address.zone ? address.zone : zoneOf(message.from);
        std::erase_if(recipients, [&](const MeshHandle& handle) {
            const auto id = whoIs(handle);
            return !zone || !id || zoneOf(*id) != zone;
        });
    }
    std::sort(recipients.begin(), recipients.end());
    recipients.erase(std::unique(recipients.begin(), recipients.end()), recipients.end());
    if (recipients.empty())
        return failure(MeshRefusal::badMessage(
            "The message reaches nobody. Call agent_list_peers and address one of those."));
    if (recipients.size() > maxRecipients)
        return failure(MeshRefusal::badMessage(
            fmt::format("The message would go to {} agents, and at most {} are written to at "
                        "once. Address those that must have it.",
                        recipients.size(), maxRecipients)));
    if (message.envelope && recipients.size() > 1)
        return failure(MeshRefusal::badMessage("A task is one agent's: address exactly one."));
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
    if (std::holds_alternative<MeshA2AAcceptance::RejectedUnknownToken>(decision))
        return failure(MeshRefusal::noPart());
    if (std::holds_alternative<MeshA2AAcceptance::RejectedUnknownThread>(decision)) {
        return failure(MeshRefusal::badMessage(
            "There is no thread " + threadID.text() +
            ". Call agent_reply without arguments to see those that wait for your answer."));
    }
    if (std::holds_alternative<MeshA2AAcceptance::RejectedThreadClosed>(decision)) {
        return failure(MeshRefusal::byRoom(
            fmt::format("Thread {} is closed: it was answered or cancelled. {}", threadID.text(),
                        MeshRefusal::advice(MeshIgnoreReason::threadClosed)),
            MeshErrorCode::forbidden));
    }
    if (const auto* other = std::get_if<MeshA2AAcceptance::RejectedNotThreadRecipient>(&decision)) {
        return failure(MeshRefusal::byRoom(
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
    if (!asker) return failure(MeshRefusal::badMessage("Whoever began that thread is gone."));
    const auto& talk = talks_[threadID];
    // Closing the thread may forget the rest.
    const auto taskIDs = talk.taskIDs;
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
    for (const auto& taskID : taskIDs) {
        change(taskID, [&](const TaskEnvelope& task) -> std::optional<TaskEnvelope> {
            return MeshTaskText::answered(task, message.text, message.artifacts, thread->recipient);
        });
    }
    auto sent = deposit(posting, threadID, std::nullopt);
    if (!taskIDs.empty()) sent.taskID = taskIDs.back();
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

void MeshDesk::revoke(const UUID& agentID) {
    const std::lock_guard lock(mutex_);
    const auto own = ledger_.handle(agentID);
    if (!own) return;
    for (const auto& entry : mailbox_.drain(agentID))
        giveUp(entry, *own, "given up unread, since the agent was removed.");
    for (const auto& threadID : threads_.openThreadIDs()) {
        const auto thread = threads_.thread(threadID);
        if (thread->recipient != *own && thread->sender != *own) continue;
        const auto taskIDs = talks_[threadID].taskIDs;
        closeThread(threadID);
        for (const auto& taskID : taskIDs) {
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
