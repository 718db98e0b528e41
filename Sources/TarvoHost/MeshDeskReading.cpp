#include <fmt/format.h>

#include <algorithm>

#include "Mesh/LivenessFrame.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/MeshTaskText.hpp"

namespace tarvo {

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

}  // namespace tarvo
