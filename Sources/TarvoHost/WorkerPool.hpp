#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvo {

/// Threads for work that may block, as many as the work needs up to a limit. Tasks beyond it wait their turn.
class WorkerPool {
  public:
    explicit WorkerPool(std::size_t maxThreads = 256) : maxThreads_(maxThreads) {}
    /// Finishes every task and joins every thread.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    void run(std::function<void()> task);

  private:
    void work();
    void joinFinished();

    const std::size_t maxThreads_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> tasks_;
    std::size_t idle_ = 0;
    std::size_t alive_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> finished_;
};

}  // namespace tarvo
