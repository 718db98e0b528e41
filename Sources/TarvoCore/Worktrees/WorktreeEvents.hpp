#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>
#include <variant>

#include "Platform/BoundedChannel.hpp"
#include "Worktrees/WorktreeRef.hpp"

namespace tarvo {

struct WorktreeEvent {
    struct Created {
        WorktreeRef worktree{};
        bool operator==(const Created&) const = default;
    };
    struct Removed {
        std::filesystem::path path{};
        bool operator==(const Removed&) const = default;
    };
    std::variant<Created, Removed> change;

    bool operator==(const WorktreeEvent&) const = default;
};

class WorktreeEventSink {
  public:
    virtual ~WorktreeEventSink() = default;
    /// May be called from any thread.
    virtual void emit(WorktreeEvent event) = 0;
};

/// Keeps events until they are received. One that holds as many as it may drops the oldest for the newest.
class WorktreeEventStream final : public WorktreeEventSink {
  public:
    explicit WorktreeEventStream(std::size_t bufferedEvents) : events_(bufferedEvents) {}

    void emit(WorktreeEvent event) override { events_.send(std::move(event)); }
    /// As the channel's own: the next event, waited for up to that long.
    [[nodiscard]] std::optional<WorktreeEvent> receive(std::chrono::milliseconds timeout) {
        return events_.receive(timeout);
    }
    /// Ends all waiting, now and later.
    void close() { events_.close(); }
    [[nodiscard]] std::uint64_t droppedCount() const { return events_.droppedCount(); }

  private:
    BoundedChannel<WorktreeEvent> events_;
};

}  // namespace tarvo
