#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tarvo {

/// Works for canvases in the background, on one thread, a while after it was asked for: what is asked for
/// again in the meantime is done once. Any thread may call.
template <class Canvas>
class CanvasBackgroundWork {
  public:
    using Work = std::function<void(Canvas& canvas)>;

    explicit CanvasBackgroundWork(Work work) : work_(std::move(work)) {}
    /// Does what is pending.
    ~CanvasBackgroundWork() {
        {
            const std::lock_guard guard(mutex_);
            isClosing_ = true;
        }
        changed_.notify_all();
        if (worker_.joinable()) worker_.join();
    }
    CanvasBackgroundWork(const CanvasBackgroundWork&) = delete;
    CanvasBackgroundWork& operator=(const CanvasBackgroundWork&) = delete;

    /// Sooner, when the canvas waits already and for longer than that.
    void schedule(const std::shared_ptr<Canvas>& canvas, std::chrono::milliseconds after) {
        {
            const std::lock_guard guard(mutex_);
            const auto due = Clock::now() + after;
            const auto [at, isNew] = pending_.try_emplace(canvas, due);
            if (!isNew && at->second <= due) return;
            at->second = due;
            if (!worker_.joinable()) worker_ = std::thread([this] { run(); });
        }
        changed_.notify_all();
    }
    /// Takes the canvas off the list; true when it was on it.
    bool cancel(const std::shared_ptr<Canvas>& canvas) {
        const std::lock_guard guard(mutex_);
        return pending_.erase(canvas) > 0;
    }
    /// Returns once nothing is pending and nothing runs; what waits is done at once.
    void flush() {
        std::unique_lock guard(mutex_);
        ++flushes_;
        changed_.notify_all();
        idle_.wait(guard, [&] { return pending_.empty() && !isWorking_; });
        --flushes_;
    }

  private:
    using Clock = std::chrono::steady_clock;

    void run() {
        std::unique_lock guard(mutex_);
        while (true) {
            if (pending_.empty()) {
                idle_.notify_all();
                if (isClosing_) return;
                changed_.wait(guard);
                continue;
            }
            auto first = pending_.begin();
            for (auto other = pending_.begin(); other != pending_.end(); ++other) {
                if (other->second < first->second) first = other;
            }
            if (!isClosing_ && flushes_ == 0 && Clock::now() < first->second) {
                // A copy: while it waits, the canvas may be taken off the list.
                const auto due = first->second;
                changed_.wait_until(guard, due);
                continue;
            }
            const auto canvas = first->first;
            pending_.erase(first);
            isWorking_ = true;
            guard.unlock();
            work_(*canvas);
            guard.lock();
            isWorking_ = false;
        }
    }

    const Work work_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable idle_;
    std::map<std::shared_ptr<Canvas>, Clock::time_point> pending_;
    bool isWorking_ = false;
    bool isClosing_ = false;
    int flushes_ = 0;
    std::thread worker_;
};

}  // namespace tarvo
