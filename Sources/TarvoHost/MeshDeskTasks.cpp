#include <fmt/format.h>

#include <algorithm>

#include "Platform/Files.hpp"
#include "TarvoHost/MeshDesk.hpp"
#include "TarvoHost/MeshTaskText.hpp"
#include "Text/TerminalText.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxTaskBytes = std::size_t{4} << 20;

std::string fileName(const UUID& taskID) {
    return taskID.text() + ".json";
}

Milliseconds begunAt(const A2ATaskRecord& record) {
    return record.transitions.empty() ? Milliseconds() : record.transitions.front().at.value;
}

}  // namespace

/// Contracts outlive the host. What was not taken yet is waiting mail again, and what was being worked on can
/// still be answered, under the same thread.
Result<void, std::string> MeshDesk::loadTasks(HostNotices& notices) {
    const auto directory = parts_.paths.meshTasks();
    const auto entries = listDirectory(directory);
    if (!entries) return failure(entries.error().message());
    std::vector<A2ATaskRecord> records;
    for (const auto& entry : *entries) {
        if (entry.kind != FileKind::file || !entry.name.ends_with(".json")) continue;
        const auto text = readFile(directory / entry.name, maxTaskBytes);
        auto record = text ? decodeJSON<A2ATaskRecord>(*text)
                           : Result<A2ATaskRecord, JSONDecodeError>(
                                 failure(JSONDecodeError{"", text.error().message()}));
        if (record && entry.name == fileName(record->envelope.id)) {
            records.push_back(*std::move(record));
            continue;
        }
        notices.push_back(fmt::format("{} is no task that can be understood, and is left as it is: {}.",
                                      (directory / entry.name).native(),
                                      record ? "its name is another task's" : record.error().message()));
    }
    std::stable_sort(records.begin(), records.end(),
                     [](const auto& a, const auto& b) { return begunAt(a) < begunAt(b); });
    // Those that have ended make way first.
    auto surplus = records.size() - std::min(records.size(), limits_.maxTasks);
    std::erase_if(records, [&](const A2ATaskRecord& record) {
        const bool goes = surplus > 0 && isTerminal(record.envelope.state);
        surplus -= goes ? 1 : 0;
        return goes;
    });
    if (surplus > 0) {
        notices.push_back(fmt::format(
            "There are {} open tasks, and {} are taken: the {} oldest stay in {} and are not known.",
            records.size(), limits_.maxTasks, surplus, directory.native()));
        records.erase(records.begin(), records.begin() + static_cast<std::ptrdiff_t>(surplus));
    }
    for (const auto& record : records) {
        // Its file stays as it is until the task changes.
        tasks_.insert_or_assign(record.envelope.id, record);
        taskOrder_.push_back(record.envelope.id);
        const auto recipient = whoIs(record.recipientHandle);
        const auto sender = whoIs(record.senderHandle);
        const bool isOpen = record.envelope.state == A2ATaskState::submitted ||
                            record.envelope.state == A2ATaskState::working;
        if (isOpen && recipient && sender) {
            const auto threadID = record.threadID;
            const auto opened =
                threads_.send(record.senderHandle, record.recipientHandle, [&] { return threadID; });
            auto& talk = talks_[opened.id];
            talk.taskIDs.push_back(record.envelope.id);
            talk.lastMessageAt = begunAt(record);
            if (talk.rootTriggerID == UUID()) talk.rootTriggerID = UUID::random();
            if (record.envelope.state == A2ATaskState::submitted) {
                put({.messageID = UUID::random(),
                     .threadID = opened.id,
                     .sender = record.senderHandle,
                     .text = MeshTaskText::contract(record.envelope),
                     .rootTriggerID = talk.rootTriggerID,
                     .taskEnvelope = record.envelope,
                     .receivedAt = now()},
                    *recipient);
            }
        }
    }
    return {};
}

bool MeshDesk::makeRoomForTask() {
    if (taskOrder_.size() < limits_.maxTasks) return true;
    const auto canGo = [&](const UUID& id) {
        const auto& task = tasks_.at(id).envelope;
        return isTerminal(task.state) || !MeshTaskText::isContract(task);
    };
    const auto oldest = std::find_if(taskOrder_.begin(), taskOrder_.end(), canGo);
    if (oldest == taskOrder_.end()) return false;
    // The file of a contract stays: only the memory is bounded.
    tasks_.erase(*oldest);
    taskOrder_.erase(oldest);
    return true;
}

void MeshDesk::add(A2ATaskRecord record) {
    const auto id = record.envelope.id;
    const auto& added = tasks_.insert_or_assign(id, std::move(record)).first->second;
    taskOrder_.push_back(id);
    keep(added);
}

std::filesystem::path MeshDesk::taskFile(const UUID& taskID) const {
    return parts_.paths.meshTasks() / fileName(taskID);
}

void MeshDesk::keep(const A2ATaskRecord& record) {
    if (!MeshTaskText::isContract(record.envelope)) return;
    auto saved = saveState(taskFile(record.envelope.id), record);
    if (!saved)
        parts_.troubles.add(
            fmt::format("Task {} could not be kept: {}", record.envelope.id.text(), saved.error()));
}

void MeshDesk::change(const UUID& taskID,
                      const std::function<std::optional<TaskEnvelope>(const TaskEnvelope&)>& change) {
    const auto found = tasks_.find(taskID);
    if (found == tasks_.end()) return;
    const auto later = change(found->second.envelope);
    if (!later) return;
    found->second.apply(*later, now());
    keep(found->second);
}

std::optional<MeshRefusal> MeshDesk::taskRefusal(const UUID& asking, const UUID& taskID) const {
    const auto found = tasks_.find(taskID);
    const auto own = handleOf(asking);
    // Whose task it is not does not learn that there is one.
    if (found != tasks_.end() &&
        (asking == personID || found->second.senderHandle == own || found->second.recipientHandle == own))
        return std::nullopt;
    return MeshRefusal{
        A2AErrorCode::taskNotFound,
        "There is no task " + taskID.text() +
            " that is yours. Tasks of plain messages end with the host, and old ones make way for "
            "new ones."};
}

Result<A2ATaskRecord, MeshRefusal> MeshDesk::task(const UUID& asking, const UUID& taskID) const {
    const std::lock_guard lock(mutex_);
    if (auto refused = taskRefusal(asking, taskID)) return failure(*std::move(refused));
    return tasks_.at(taskID);
}

std::vector<A2ATaskRecord> MeshDesk::tasks() const {
    const std::lock_guard lock(mutex_);
    std::vector<A2ATaskRecord> records;
    for (auto id = taskOrder_.rbegin(); id != taskOrder_.rend(); ++id) records.push_back(tasks_.at(*id));
    return records;
}

Result<A2ATaskRecord, MeshRefusal> MeshDesk::cancel(const UUID& asking, const UUID& taskID) {
    const std::lock_guard lock(mutex_);
    if (auto refused = taskRefusal(asking, taskID)) return failure(*std::move(refused));
    auto& record = tasks_.at(taskID);
    if (asking != personID && record.senderHandle != handleOf(asking))
        return failure(
            MeshRefusal{A2AErrorCode::taskNotCancelable,
                        "Only who gave this task may cancel it. If you cannot do it, answer its thread "
                        "and say why."});
    const auto state = record.envelope.state;
    const auto later = record.envelope.finalized(
        A2ATaskState::canceled, asking == personID ? "Cancelled by the person." : "Cancelled by its sender.",
        record.envelope.artifacts, record.envelope.evidence);
    if (!later)
        return failure(MeshRefusal{A2AErrorCode::taskNotCancelable,
                                   fmt::format("The task has ended already: {}.", wireWord(state))});
    record.apply(*later, now());
    keep(record);
    const auto worker = whoIs(record.recipientHandle);
    if (worker) {
        const auto unread = box(*worker).drain(*worker, [&](const MeshMailbox::Entry& entry) {
            return entry.taskEnvelope && entry.taskEnvelope->id == taskID;
        });
        for (const auto& entry : unread) left(entry);
        if (unread.empty() && state == A2ATaskState::working) {
            notice(*worker,
                   fmt::format("Task {} of {} (thread {}) was cancelled: stop working on it.", taskID.text(),
                               record.senderHandle.rawValue(), record.threadID.text()));
        }
    }
    const auto talk = talks_.find(record.threadID);
    const bool othersWait =
        talk != talks_.end() &&
        std::any_of(talk->second.taskIDs.begin(), talk->second.taskIDs.end(), [&](const UUID& id) {
            const auto other = tasks_.find(id);
            return other != tasks_.end() && !isTerminal(other->second.envelope.state);
        });
    if (!othersWait && threads_.isOpen(record.threadID)) closeThread(record.threadID);
    return record;
}

Result<MeshDesk::Judged, MeshRefusal> MeshDesk::judge(const UUID& taskID,
                                                      const TaskEnvelope::Evidence& evidence) {
    const std::lock_guard lock(mutex_);
    if (auto refused = taskRefusal(personID, taskID)) return failure(*std::move(refused));
    auto& record = tasks_.at(taskID);
    if (!MeshTaskText::isContract(record.envelope))
        return failure(
            MeshRefusal{A2AErrorCode::unsupportedOperation,
                        "That is a message and no contract: it has no acceptance to be verified."});
    if (isTerminal(record.envelope.state))
        return failure(
            MeshRefusal{A2AErrorCode::unsupportedOperation,
                        fmt::format("The task has ended already: {}.", wireWord(record.envelope.state))});
    auto decision = gate_.evaluate(record.envelope, evidence);
    mailbox_.recordEvidence(evidence, taskID);
    const auto step = [&](const std::optional<TaskEnvelope>& later) {
        if (later) record.apply(*later, now());
    };
    record.apply(record.envelope.recording(evidence, record.envelope.artifacts), now());
    std::string told;
    if (std::holds_alternative<AcceptanceGate::Accept>(decision)) {
        step(record.envelope.finalized(A2ATaskState::completed, "Accepted.", record.envelope.artifacts,
                                       evidence));
        told = "was accepted: it is completed.";
    } else if (const auto* block = std::get_if<AcceptanceGate::Block>(&decision)) {
        step(record.envelope.transitioned(A2ATaskState::working, block->reason));
        told = "was not accepted: " + block->reason;
    } else {
        const auto& reason = std::get<AcceptanceGate::Escalate>(decision).reason;
        step(record.envelope.markedInputRequired(reason));
        told = "was not accepted: " + reason;
    }
    keep(record);
    for (const auto& handle : {record.senderHandle, record.recipientHandle}) {
        if (const auto who = whoIs(handle); who && *who != personID)
            notice(*who, fmt::format("Task {} {}", taskID.text(), told));
    }
    return Judged{std::move(decision), record};
}

std::optional<std::filesystem::path> MeshDesk::workingDirectory(const A2ATaskRecord& record) const {
    const auto worker = agentID(record.recipientHandle);
    const auto agent = worker ? parts_.directory.agent(*worker) : std::nullopt;
    if (!agent) return std::nullopt;
    if (agent->defaultWorkingDirectory) return *agent->defaultWorkingDirectory;
    return parts_.directory.home(*agent);
}

}  // namespace tarvo
