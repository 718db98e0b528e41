#include "TarvoHost/WorkerPool.hpp"

#include <algorithm>
#include <utility>

namespace tarvo {
namespace {

/// A thread without work for so long ends; a burst leaves nothing behind.
constexpr std::chrono::seconds idleTime{30};

}  // namespace

WorkerPool::~WorkerPool() {
    {
        const std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    // Once closing, only the threads themselves could change the list, and they no longer do.
    for (auto& thread : threads_) thread.join();
}

void WorkerPool::run(std::function<void()> task) {
    const std::lock_guard lock(mutex_);
    tasks_.push_back(std::move(task));
    if (idle_ >= tasks_.size() || alive_ == maxThreads_) {
        changed_.notify_one();
        return;
    }
    joinFinished();
    ++alive_;
    threads_.emplace_back([this] { work(); });
}

void WorkerPool::joinFinished() {
    for (const auto id : std::exchange(finished_, {})) {
        const auto at =
            std::find_if(threads_.begin(), threads_.end(), [&](const auto& t) { return t.get_id() == id; });
        at->join();
        threads_.erase(at);
    }
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    while (true) {
        ++idle_;
        const bool isAwake =
            changed_.wait_for(lock, idleTime, [this] { return closing_ || !tasks_.empty(); });
        --idle_;
        if (tasks_.empty() && (closing_ || !isAwake)) break;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        lock.unlock();
        task();
        task = nullptr;
        lock.lock();
    }
    --alive_;
    if (!closing_) finished_.push_back(std::this_thread::get_id());
}

}  // namespace tarvo
