#pragma once

#include <chrono>
#include <thread>

namespace tarvo {

/// Waits until `holds()` is true; false when it was not in the time that even a loaded machine should need.
template <class Condition>
bool eventually(Condition holds, std::chrono::milliseconds time = std::chrono::seconds(20)) {
    const auto until = std::chrono::steady_clock::now() + time;
    while (!holds()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace tarvo
