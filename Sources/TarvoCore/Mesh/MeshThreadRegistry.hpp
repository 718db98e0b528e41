#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "Mesh/MeshHandle.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// One open conversation for each ordered pair of handles: a reply closes what messages opened. A closed
/// thread is never opened again and stays readable, until it is forgotten. A plain value.
class MeshThreadRegistry {
  public:
    struct Thread {
        UUID id{};
        MeshHandle sender{};
        MeshHandle recipient{};
        bool isOpen = true;
        std::int64_t messageCount = 1;
        bool operator==(const Thread&) const = default;
    };

    struct SendOutcome {
        enum class Kind { opened, reused };
        Kind kind;
        UUID id;
        bool operator==(const SendOutcome&) const = default;
    };

    struct Closed {
        std::int64_t messagesClosed;
        bool operator==(const Closed&) const = default;
    };
    struct NotRecipient {
        MeshHandle expected;
        bool operator==(const NotRecipient&) const = default;
    };
    struct UnknownThread {
        bool operator==(const UnknownThread&) const = default;
    };
    struct AlreadyClosed {
        bool operator==(const AlreadyClosed&) const = default;
    };
    using ReplyOutcome = std::variant<Closed, NotRecipient, UnknownThread, AlreadyClosed>;

    /// Reuses the pair's open thread, or opens one under an id that `mintID` makes.
    SendOutcome send(const MeshHandle& from, const MeshHandle& to, const std::function<UUID()>& mintID);
    /// One reply of the recipient answers all messages on the thread and closes it.
    ReplyOutcome reply(const UUID& onThread, const MeshHandle& from);
    /// Closes a thread; silent when it is unknown or closed.
    void cancel(const UUID& threadID);
    /// Closes all threads that wait for this recipient; gives their ids, ascending by their text.
    std::vector<UUID> cancelAll(const MeshHandle& awaitingReplyFrom);
    /// Drops a closed thread for good, so that an owner can bound how many it keeps. Open ones stay.
    void forget(const UUID& threadID);

    [[nodiscard]] std::optional<Thread> thread(const UUID& id) const;
    /// The open thread of a pair.
    [[nodiscard]] std::optional<UUID> openThread(const MeshHandle& from, const MeshHandle& to) const;
    [[nodiscard]] bool isOpen(const UUID& id) const;
    [[nodiscard]] std::optional<MeshHandle> recipient(const UUID& of) const;
    /// Ascending by their text.
    [[nodiscard]] std::vector<UUID> openThreadIDs() const;
    [[nodiscard]] std::size_t count() const { return threadsByID_.size(); }

    bool operator==(const MeshThreadRegistry&) const = default;

  private:
    using Pair = std::pair<MeshHandle, MeshHandle>;
    void close(Thread& thread);

    std::unordered_map<UUID, Thread> threadsByID_;
    std::map<Pair, UUID> openThreadByPair_;
};

}  // namespace tarvo
