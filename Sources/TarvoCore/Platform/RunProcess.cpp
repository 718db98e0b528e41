#include "Platform/RunProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <string_view>
#include <utility>

namespace tarvo {
namespace {

using SteadyClock = std::chrono::steady_clock;
using Instant = SteadyClock::time_point;

/// How long outputs are still read after the program's end if others hold them open.
constexpr std::chrono::milliseconds drainGrace(250);
/// Longer waits mean the same to a caller and would overflow the clock.
constexpr std::chrono::milliseconds longestWait = std::chrono::hours(24 * 365);

/// Keeps a write to a pipe that nobody reads from killing us, without touching the process's signal handling.
class SigpipeHeldBack {
  public:
    SigpipeHeldBack() {
        ::sigemptyset(&sigpipe_);
        ::sigaddset(&sigpipe_, SIGPIPE);
        wasPending_ = isPending();
        ::pthread_sigmask(SIG_BLOCK, &sigpipe_, &former_);
    }
    ~SigpipeHeldBack() {
        if (!wasPending_ && isPending()) {
            const timespec atOnce{};
            ::sigtimedwait(&sigpipe_, nullptr, &atOnce);
        }
        ::pthread_sigmask(SIG_SETMASK, &former_, nullptr);
    }
    SigpipeHeldBack(const SigpipeHeldBack&) = delete;
    SigpipeHeldBack& operator=(const SigpipeHeldBack&) = delete;

  private:
    static bool isPending() {
        sigset_t pending;
        return ::sigpending(&pending) == 0 && ::sigismember(&pending, SIGPIPE) == 1;
    }

    sigset_t sigpipe_{};
    sigset_t former_{};
    bool wasPending_ = false;
};

void makeNonBlocking(const FileDescriptor& descriptor) {
    ::fcntl(descriptor.number(), F_SETFL, ::fcntl(descriptor.number(), F_GETFL) | O_NONBLOCK);
}

bool isWorthAnotherTry(int code) {
    return code == EAGAIN || code == EINTR;
}

/// What came out of one stream, up to a limit.
class Output {
  public:
    Output(FileDescriptor& source, std::size_t limit) : source_(source), limit_(limit) {
        makeNonBlocking(source_);
    }

    [[nodiscard]] bool isOpen() const { return source_.isOpen(); }
    [[nodiscard]] pollfd watched() const { return {source_.number(), POLLIN, 0}; }
    [[nodiscard]] bool isTruncated() const { return isTruncated_; }
    [[nodiscard]] std::string takeBytes() { return std::move(bytes_); }

    void read() {
        std::array<char, 65536> buffer;
        const auto count = ::read(source_.number(), buffer.data(), buffer.size());
        if (count > 0) {
            const auto got = static_cast<std::size_t>(count);
            const auto kept = std::min(got, limit_ - bytes_.size());
            bytes_.append(buffer.data(), kept);
            if (kept < got) isTruncated_ = true;
        } else if (count == 0 || !isWorthAnotherTry(errno)) {
            source_.close();
        }
    }

  private:
    FileDescriptor& source_;
    std::size_t limit_;
    std::string bytes_;
    bool isTruncated_ = false;
};

/// The text that goes in, as fast as the program takes it.
class Input {
  public:
    Input(FileDescriptor& target, std::string_view bytes) : target_(target), rest_(bytes) {
        makeNonBlocking(target_);
        if (rest_.empty()) target_.close();
    }

    [[nodiscard]] pollfd watched() const { return {target_.number(), POLLOUT, 0}; }
    void close() { target_.close(); }

    void write() {
        const auto count = ::write(target_.number(), rest_.data(), rest_.size());
        if (count > 0) rest_.remove_prefix(static_cast<std::size_t>(count));
        if (rest_.empty() || (count < 0 && !isWorthAnotherTry(errno))) target_.close();
    }

  private:
    FileDescriptor& target_;
    std::string_view rest_;
};

/// Ends the program once its time is over: first asks, then kills.
class Deadline {
  public:
    Deadline(ChildProcess& child, std::chrono::milliseconds timeout, std::chrono::milliseconds grace)
        : child_(child),
          grace_(std::min(grace, longestWait)),
          at_(SteadyClock::now() + std::min(timeout, longestWait)) {}

    [[nodiscard]] Instant instant() const { return at_; }
    [[nodiscard]] bool hasPassedOnce() const { return hasAsked_; }

    /// The time is over now, if it is not already.
    void bringForward(Instant now) {
        if (!hasAsked_) at_ = now;
    }

    void enforce(Instant now) {
        if (now < at_) return;
        if (hasAsked_) {
            child_.kill();
            at_ = now + longestWait;
        } else {
            child_.terminate();
            hasAsked_ = true;
            at_ = now + grace_;
        }
    }

  private:
    ChildProcess& child_;
    std::chrono::milliseconds grace_;
    Instant at_;
    bool hasAsked_ = false;
};

int millisecondsUntil(Instant instant) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(instant - SteadyClock::now());
    constexpr std::chrono::milliseconds mostAtOnce = std::chrono::hours(1);
    return static_cast<int>(std::clamp(left, std::chrono::milliseconds(0), mostAtOnce).count());
}

}  // namespace

Result<ProcessResult, ChildProcessError> runProcess(const RunProcessRequest& request) {
    auto started = ChildProcess::start({.arguments = request.arguments,
                                        .environment = request.environment,
                                        .workingDirectory = request.workingDirectory,
                                        .standardInput = ChildStream::pipe,
                                        .standardOutput = ChildStream::pipe,
                                        .standardError = ChildStream::pipe,
                                        .grouping = ChildGrouping::ownSession});
    if (!started) return failure(started.error());
    ChildProcess& child = *started;
    const SigpipeHeldBack heldBack;
    Input input(child.standardInput(), request.standardInput);
    Output output(child.standardOutput(), request.maxStandardOutputBytes);
    Output errors(child.standardError(), request.maxStandardErrorBytes);
    Deadline deadline(child, request.timeout, request.terminationGrace);

    // The program is not reaped before the end, so that its group can be signalled safely all the while.
    std::optional<Instant> drainEnd;
    int stop = request.stopDescriptor;
    while (!drainEnd || output.isOpen() || errors.isOpen()) {
        if (!drainEnd) deadline.enforce(SteadyClock::now());
        pollfd watched[] = {input.watched(),
                            output.watched(),
                            errors.watched(),
                            {drainEnd ? -1 : child.endDescriptor().number(), POLLIN, 0},
                            {drainEnd ? -1 : stop, POLLIN, 0}};
        const int ready =
            ::poll(watched, std::size(watched), millisecondsUntil(drainEnd.value_or(deadline.instant())));
        if (ready > 0) {
            if (watched[0].revents != 0) input.write();
            if (watched[1].revents != 0) output.read();
            if (watched[2].revents != 0) errors.read();
            if (watched[4].revents != 0) {
                stop = -1;
                deadline.bringForward(SteadyClock::now());
            }
        }
        if (drainEnd) {
            // Even then what already lies in the pipes is read, unless someone keeps filling them.
            const auto now = SteadyClock::now();
            if (now >= *drainEnd && (ready <= 0 || now >= *drainEnd + drainGrace)) break;
        } else if (ready > 0 && watched[3].revents != 0) {
            input.close();
            if (deadline.hasPassedOnce()) child.kill();
            drainEnd = SteadyClock::now() + drainGrace;
        }
    }
    const ExitStatus status = child.wait();
    return ProcessResult{.status = status,
                         .standardOutput = output.takeBytes(),
                         .standardError = errors.takeBytes(),
                         .timedOut = deadline.hasPassedOnce(),
                         .truncated = output.isTruncated() || errors.isTruncated()};
}

}  // namespace tarvo
