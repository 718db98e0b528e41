#include "Platform/SerialQueue.hpp"

#include <pthread.h>

#include <utility>

namespace tarvo {

SerialQueue::SerialQueue(const std::string& label) : worker_([this] { run(); }) {
    // Longer names are refused by the system as a whole.
    constexpr std::size_t longestThreadName = 15;
    const auto start = label.size() > longestThreadName ? label.size() - longestThreadName : 0;
    if (!label.empty()) pthread_setname_np(worker_.native_handle(), label.c_str() + start);
}

SerialQueue::~SerialQueue() {
    {
        const std::lock_guard lock(mutex_);
        isClosing_ = true;
    }
    changed_.notify_one();
    worker_.join();
}

void SerialQueue::enqueue(std::function<void()> task) {
    {
        const std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    changed_.notify_one();
}

void SerialQueue::waitUntilEmpty() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return isIdle(); });
}

bool SerialQueue::drain(std::chrono::milliseconds timeout) {
    std::unique_lock lock(mutex_);
    return idle_.wait_for(lock, timeout, [this] { return isIdle(); });
}

void SerialQueue::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        changed_.wait(lock, [this] { return isClosing_ || !tasks_.empty(); });
        if (tasks_.empty()) return;
        auto task = std::move(tasks_.front());
        tasks_.pop_front();
        isRunningTask_ = true;
        lock.unlock();
        task();
        // What the task holds goes before the queue counts as idle.
        task = nullptr;
        lock.lock();
        isRunningTask_ = false;
        if (isIdle()) idle_.notify_all();
    }
}

}  // namespace tarvo
