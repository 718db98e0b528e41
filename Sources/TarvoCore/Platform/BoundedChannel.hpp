#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

namespace tarvo {

/// Hands values from any threads to any threads, in the order in which they were sent. One that is full drops
/// the oldest value for the newest: a sender never waits, and a slow receiver loses what is oldest.
template <class T>
class BoundedChannel {
  public:
    /// A limit of 0 counts as 1.
    explicit BoundedChannel(std::size_t limit) : limit_(limit > 0 ? limit : 1) {}
    BoundedChannel(const BoundedChannel&) = delete;
    BoundedChannel& operator=(const BoundedChannel&) = delete;

    /// False when an older value was dropped for it. A closed channel takes nothing and drops nothing.
    bool send(T value) {
        std::optional<T> dropped;
        {
            const std::lock_guard lock(mutex_);
            if (isClosed_) return true;
            if (values_.size() == limit_) {
                dropped = std::move(values_.front());
                values_.pop_front();
                ++droppedCount_;
            }
            values_.push_back(std::move(value));
        }
        arrived_.notify_one();
        return !dropped;
    }

    /// The next value, waited for up to that long; nothing when none came, or when the channel is closed and
    /// all that was sent before has been received.
    [[nodiscard]] std::optional<T> receive(std::chrono::milliseconds timeout) {
        std::unique_lock lock(mutex_);
        arrived_.wait_for(lock, timeout, [&] { return !values_.empty() || isClosed_; });
        return takeFirst();
    }
    /// The same without waiting.
    [[nodiscard]] std::optional<T> tryReceive() {
        const std::lock_guard lock(mutex_);
        return takeFirst();
    }

    /// Ends all waiting, now and later.
    void close() {
        {
            const std::lock_guard lock(mutex_);
            isClosed_ = true;
        }
        arrived_.notify_all();
    }
    [[nodiscard]] bool isClosed() const {
        const std::lock_guard lock(mutex_);
        return isClosed_;
    }

    /// How many values were dropped so far.
    [[nodiscard]] std::uint64_t droppedCount() const {
        const std::lock_guard lock(mutex_);
        return droppedCount_;
    }

  private:
    std::optional<T> takeFirst() {
        if (values_.empty()) return std::nullopt;
        std::optional<T> first(std::move(values_.front()));
        values_.pop_front();
        return first;
    }

    mutable std::mutex mutex_;
    std::condition_variable arrived_;
    std::deque<T> values_;
    const std::size_t limit_;
    std::uint64_t droppedCount_ = 0;
    bool isClosed_ = false;
};

}  // namespace tarvo
