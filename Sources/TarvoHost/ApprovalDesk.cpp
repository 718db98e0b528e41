#include "TarvoHost/ApprovalDesk.hpp"

#include <algorithm>
#include <memory>

#include "Platform/Random.hpp"

namespace tarvo {
namespace {

bool isSameSubject(const ApprovalSubject& a, const ApprovalSubject& b) {
    return a.agentID == b.agentID && a.tool == b.tool && a.argumentsDigest == b.argumentsDigest;
}

}  // namespace

void ApprovalDesk::changed() {
    ++revision_;
    changed_.notify_all();
}

void ApprovalDesk::dropExpired() {
    const auto now = clock_.now();
    const auto dropped =
        requests_.remove_if([&](const Request& r) { return !r.isAwaited && r.expiresAt <= now; });
    if (dropped > 0) changed();
}

/// The request about this subject that no other call waits for, or a new one; nothing when the agent may not
/// have another.
std::optional<ApprovalDesk::Place> ApprovalDesk::join(const ApprovalSubject& subject) {
    dropExpired();
    auto place = std::find_if(requests_.begin(), requests_.end(), [&](const Request& request) {
        return !request.isAwaited && isSameSubject(request.subject, subject);
    });
    if (place == requests_.end()) {
        const auto isOpen = [&](const Request& request) {
            return request.subject.agentID == subject.agentID && request.state == ApprovalState::pending;
        };
        const auto open = std::count_if(requests_.begin(), requests_.end(), isOpen);
        if (static_cast<std::size_t>(open) >= maxOpenPerAgent) return std::nullopt;
        std::string id;
        const auto isTaken = [&](const Request& request) { return request.id == id; };
        do id = secureRandomHex(4);
        while (std::any_of(requests_.begin(), requests_.end(), isTaken));
        place = requests_.insert(requests_.end(), Request{id, subject, ApprovalState::pending, {}, false});
    }
    if (place->state == ApprovalState::pending) place->expiresAt = clock_.now() + timing_.lifetime.count();
    place->isAwaited = true;
    changed();
    return place;
}

ApprovalDesk::Outcome ApprovalDesk::ask(const ApprovalSubject& subject, HTTPClientPresence& client) {
    std::unique_lock lock(mutex_);
    if (isClosed_) return {Verdict::closed, {}};
    const auto joined = join(subject);
    if (!joined) return {Verdict::tooMany, {}};
    const auto request = *joined;
    // Outlives this call: the notice may come when nobody waits any more.
    const auto isGone = std::make_shared<bool>(false);
    lock.unlock();
    client.whenGone([this, isGone] {
        const std::lock_guard guard(mutex_);
        *isGone = true;
        changed_.notify_all();
    });
    lock.lock();

    changed_.wait_for(lock, timing_.wait,
                      [&] { return isClosed_ || *isGone || request->state != ApprovalState::pending; });
    request->isAwaited = false;
    Outcome outcome{Verdict::undecided, request->id, request->expiresAt - clock_.now()};
    bool isOver = true;
    if (isClosed_) {
        outcome.verdict = Verdict::closed;
    } else if (*isGone) {
        outcome.verdict = Verdict::withdrawn;
    } else if (request->state == ApprovalState::approved) {
        outcome.verdict = Verdict::approved;
    } else {
        if (request->state == ApprovalState::rejected) outcome.verdict = Verdict::rejected;
        isOver = false;
    }
    if (isOver) requests_.erase(request);
    changed();
    return outcome;
}

std::vector<ApprovalListing> ApprovalDesk::list() {
    const std::lock_guard lock(mutex_);
    dropExpired();
    std::vector<ApprovalListing> listings;
    const auto now = clock_.now();
    for (const auto& r : requests_) {
        const auto& about = r.subject;
        listings.push_back({r.id, about.tool, about.agentID, about.agentName, about.summary, about.reason,
                            r.state, r.expiresAt - now, r.isAwaited});
    }
    return listings;
}

Result<void, std::string> ApprovalDesk::decide(std::string_view id, bool approve) {
    const std::lock_guard lock(mutex_);
    dropExpired();
    const auto request =
        std::find_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.id == id; });
    if (request == requests_.end()) {
        return failure("No open request has the id " + std::string(id) +
                       ". It may have been used, withdrawn or expired.");
    }
    if (request->state != ApprovalState::pending) {
        return failure("Request " + request->id + " was already " + std::string(wireWord(request->state)) +
                       ".");
    }
    request->state = approve ? ApprovalState::approved : ApprovalState::rejected;
    changed();
    return {};
}

std::uint64_t ApprovalDesk::revision() {
    const std::lock_guard lock(mutex_);
    return revision_;
}

std::uint64_t ApprovalDesk::waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, timeout, [&] { return isClosed_ || revision_ != seen; });
    return revision_;
}

void ApprovalDesk::close() {
    const std::lock_guard lock(mutex_);
    isClosed_ = true;
    changed();
}

}  // namespace tarvo
