#include "Mesh/MeshThreadRegistry.hpp"

#include <algorithm>

namespace tarvo {

MeshThreadRegistry::SendOutcome MeshThreadRegistry::send(const MeshHandle& from, const MeshHandle& to,
                                                         const std::function<UUID()>& mintID) {
    Pair pair(from, to);
    if (const auto held = openThreadByPair_.find(pair); held != openThreadByPair_.end()) {
        const auto thread = threadsByID_.find(held->second);
        if (thread != threadsByID_.end() && thread->second.isOpen) {
            ++thread->second.messageCount;
            return {SendOutcome::Kind::reused, thread->first};
        }
    }
    const auto id = mintID();
    threadsByID_.insert_or_assign(id, Thread{.id = id, .sender = from, .recipient = to});
    openThreadByPair_.insert_or_assign(std::move(pair), id);
    return {SendOutcome::Kind::opened, id};
}

MeshThreadRegistry::ReplyOutcome MeshThreadRegistry::reply(const UUID& onThread, const MeshHandle& from) {
    const auto found = threadsByID_.find(onThread);
    if (found == threadsByID_.end()) return UnknownThread{};
    auto& thread = found->second;
    if (!thread.isOpen) return AlreadyClosed{};
    if (from != thread.recipient) return NotRecipient{thread.recipient};
    close(thread);
    return Closed{thread.messageCount};
}

void MeshThreadRegistry::cancel(const UUID& threadID) {
    const auto found = threadsByID_.find(threadID);
    if (found != threadsByID_.end() && found->second.isOpen) close(found->second);
}

std::vector<UUID> MeshThreadRegistry::cancelAll(const MeshHandle& awaitingReplyFrom) {
    std::vector<UUID> ids;
    for (const auto& [pair, id] : openThreadByPair_) {
        if (pair.second == awaitingReplyFrom) ids.push_back(id);
    }
    for (const auto& id : ids) cancel(id);
    // Bytes stand in the order of their upper-case digits.
    std::sort(ids.begin(), ids.end());
    return ids;
}

void MeshThreadRegistry::forget(const UUID& threadID) {
    const auto found = threadsByID_.find(threadID);
    if (found != threadsByID_.end() && !found->second.isOpen) threadsByID_.erase(found);
}

std::optional<MeshThreadRegistry::Thread> MeshThreadRegistry::thread(const UUID& id) const {
    const auto found = threadsByID_.find(id);
    return found != threadsByID_.end() ? std::optional(found->second) : std::nullopt;
}

std::optional<UUID> MeshThreadRegistry::openThread(const MeshHandle& from, const MeshHandle& to) const {
    const auto found = openThreadByPair_.find(Pair(from, to));
    return found != openThreadByPair_.end() ? std::optional(found->second) : std::nullopt;
}

bool MeshThreadRegistry::isOpen(const UUID& id) const {
    const auto found = threadsByID_.find(id);
    return found != threadsByID_.end() && found->second.isOpen;
}

std::optional<MeshHandle> MeshThreadRegistry::recipient(const UUID& of) const {
    const auto found = threadsByID_.find(of);
    return found != threadsByID_.end() ? std::optional(found->second.recipient) : std::nullopt;
}

std::vector<UUID> MeshThreadRegistry::openThreadIDs() const {
    std::vector<UUID> ids;
    ids.reserve(openThreadByPair_.size());
    for (const auto& [pair, id] : openThreadByPair_) ids.push_back(id);
    std::sort(ids.begin(), ids.end());
    return ids;
}

void MeshThreadRegistry::close(Thread& thread) {
    thread.isOpen = false;
    openThreadByPair_.erase(Pair(thread.sender, thread.recipient));
}

}  // namespace tarvo
