#pragma once

#include <cstddef>
#include <functional>

namespace tarvo {

#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__)
inline constexpr bool canTakeCrashPoints = true;
#else
/// No other processor's registers are known here, and the thread sanitizer does not live through a fork.
inline constexpr bool canTakeCrashPoints = false;
#endif

/// What happens to a process that is about to change a file.
enum class FileFault {
    /// It is killed; the change is not made.
    kill,
    /// The call fails, once, as on a full disk.
    diskFull,
};

struct FaultyRun {
    /// Whether there was a call for the fault to happen at.
    bool reached = false;
    /// Whether the body came to its end and gave true.
    bool held = false;
};

/// Runs the body, and the threads that it starts, in a forked copy of the test, in which `fault` happens
/// instead of the system call that is the `number`th, from 1, to change a file: to write or cut one, to make,
/// rename or remove a name. Writes to what is no file, a pipe or a terminal, do not count.
///
/// What changed until then is on the disk; nothing else comes back. So that all points of an operation are
/// seen, count up from 1 until one is not reached.
[[nodiscard]] FaultyRun runWithFault(FileFault fault, std::size_t number, const std::function<bool()>& body);

}  // namespace tarvo
