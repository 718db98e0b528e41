#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace tarvo {

/// Runs tasks one at a time, in the order they came, on a thread of its own. All operations may be called
/// from any thread; a task may enqueue further ones, but must neither wait for its own queue nor let an
/// exception out.
class SerialQueue {
  public:
    /// The thread carries the end of the label for debuggers and process lists to show.
    explicit SerialQueue(const std::string& label = {});
    /// Finishes every task, those that the tasks themselves still enqueue included.
    ~SerialQueue();
    SerialQueue(const SerialQueue&) = delete;
    SerialQueue& operator=(const SerialQueue&) = delete;

    void enqueue(std::function<void()> task);

    /// Returns at a moment when nothing is queued and nothing runs.
    void waitUntilEmpty();
    /// The same for so long at most; false when the queue was still at work then.
    [[nodiscard]] bool drain(std::chrono::milliseconds timeout);

  private:
    void run();
    [[nodiscard]] bool isIdle() const { return tasks_.empty() && !isRunningTask_; }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::condition_variable idle_;
    std::deque<std::function<void()>> tasks_;
    bool isRunningTask_ = false;
    bool isClosing_ = false;
    std::thread worker_;
};

}  // namespace tarvo
