#include "TarvoHost/TerminalSession.hpp"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

namespace tarvo {
namespace {

constexpr std::chrono::milliseconds shellEndGrace{1000};
constexpr int largestSide = 10'000;
constexpr winsize initialSize{.ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};

std::string systemMessage(std::string_view what, int code) {
    return std::string(what) + ": " + std::generic_category().message(code);
}

}  // namespace

Result<std::unique_ptr<TerminalSession>, std::string> TerminalSession::start(Request request) {
    FileDescriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK));
    if (!terminal.isOpen()) return failure(systemMessage("cannot open a pseudo-terminal", errno));
    std::array<char, 64> device{};
    if (::grantpt(terminal.number()) != 0 || ::unlockpt(terminal.number()) != 0 ||
        ::ptsname_r(terminal.number(), device.data(), device.size()) != 0) {
        return failure(systemMessage("cannot prepare a pseudo-terminal", errno));
    }
    ::ioctl(terminal.number(), TIOCSWINSZ, &initialSize);
    auto shell = ChildProcess::start({.arguments = {request.shell.native()},
                                      .environment = std::move(request.environment),
                                      .workingDirectory = request.workingDirectory,
                                      .terminal = device.data()});
    if (!shell) return failure(shell.error().message());
    auto identity = ProcessIdentity::of(shell->pid());
    if (!identity) return failure(std::string("the shell ended at once"));
    return std::unique_ptr<TerminalSession>(new TerminalSession(
        *std::move(shell), std::move(terminal), *std::move(identity), std::move(request.marker)));
}

TerminalSession::TerminalSession(ChildProcess shell, FileDescriptor terminal, ProcessIdentity identity,
                                 std::string marker)
    : shell_(std::move(shell)),
      terminal_(std::move(terminal)),
      stop_(::eventfd(0, EFD_CLOEXEC)),
      identity_(std::move(identity)),
      marker_(std::move(marker)),
      drainer_([this] { drain(); }) {}

TerminalSession::~TerminalSession() {
    end();
}

void TerminalSession::end() {
    std::call_once(ended_, [this] {
        const auto session = shell_.pid();
        endProcesses(
            [&](const ProcessTable& table) {
                std::vector<ProcessEntry> chosen;
                // Only what is still below this host can have been started here, whatever its environment
                // says.
                for (const auto& entry : table.descendants(::getpid())) {
                    if (entry.session == session || hasEnvironmentEntry(entry.pid, marker_))
                        chosen.push_back(entry);
                }
                return chosen;
            },
            shellEndGrace);
        ::eventfd_write(stop_.number(), 1);
        drainer_.join();
    });
}

bool TerminalSession::isRunning() {
    return !shell_.waitFor(std::chrono::milliseconds(0));
}

std::string TerminalSession::recentOutput() {
    const std::lock_guard lock(mutex_);
    return output_;
}

std::shared_ptr<TerminalFeed> TerminalSession::subscribe() {
    auto feed = std::make_shared<TerminalFeed>(feedLimit);
    const std::lock_guard lock(mutex_);
    if (!output_.empty()) feed->send({outputCount_ - output_.size(), output_});
    if (isFeedOver_) {
        feed->close();
    } else {
        feeds_.push_back(feed);
    }
    return feed;
}

/// Hands the terminal to the next who types.
class TerminalSession::TypingTurn {
  public:
    explicit TypingTurn(TerminalSession& session) : session_(session) {}
    ~TypingTurn() {
        {
            const std::lock_guard lock(session_.typing_);
            session_.isTyping_ = false;
        }
        session_.typingEnded_.notify_one();
    }
    TypingTurn(const TypingTurn&) = delete;
    TypingTurn& operator=(const TypingTurn&) = delete;

  private:
    TerminalSession& session_;
};

Result<void, std::string> TerminalSession::type(std::string_view text, std::chrono::milliseconds patience) {
    using SteadyClock = std::chrono::steady_clock;
    const auto until = SteadyClock::now() + patience;
    const auto size = text.size();
    const auto tooLate = [&] {
        return failure("nothing in the terminal reads what is typed: " + std::to_string(size - text.size()) +
                       " of " + std::to_string(size) + " bytes were typed");
    };
    // Whole texts follow each other, also from several threads.
    {
        std::unique_lock lock(typing_);
        if (!typingEnded_.wait_until(lock, until, [this] { return !isTyping_; })) return tooLate();
        isTyping_ = true;
    }
    const TypingTurn turn(*this);
    while (!text.empty()) {
        const auto count = ::write(terminal_.number(), text.data(), text.size());
        if (count > 0) text.remove_prefix(static_cast<std::size_t>(count));
        if (count >= 0 || errno == EINTR) continue;
        if (errno != EAGAIN) return failure(systemMessage("cannot type into the terminal", errno));
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - SteadyClock::now());
        if (left.count() <= 0) return tooLate();
        pollfd watched{terminal_.number(), POLLOUT, 0};
        ::poll(&watched, 1, static_cast<int>(left.count()));
    }
    return {};
}

Result<void, std::string> TerminalSession::resize(int rows, int columns) {
    if (rows < 1 || columns < 1 || rows > largestSide || columns > largestSide)
        return failure("a terminal cannot have " + std::to_string(rows) + " rows and " +
                       std::to_string(columns) + " columns");
    winsize size{};
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_col = static_cast<unsigned short>(columns);
    if (::ioctl(terminal_.number(), TIOCSWINSZ, &size) != 0)
        return failure(systemMessage("cannot resize the terminal", errno));
    return {};
}

bool TerminalSession::readSome() {
    std::array<char, 16384> chunk;
    const auto count = ::read(terminal_.number(), chunk.data(), chunk.size());
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) return true;
    // Nobody holds the other side any more: what comes later, if anything, is not this session's.
    if (count <= 0) return false;
    const std::string_view bytes(chunk.data(), static_cast<std::size_t>(count));
    const std::lock_guard lock(mutex_);
    std::erase_if(feeds_, [&](const std::weak_ptr<TerminalFeed>& held) {
        const auto feed = held.lock();
        if (feed) feed->send({outputCount_, std::string(bytes)});
        return !feed;
    });
    output_.append(bytes);
    outputCount_ += bytes.size();
    if (output_.size() > 2 * scrollbackBytes) output_.erase(0, output_.size() - scrollbackBytes);
    return true;
}

void TerminalSession::closeFeeds() {
    const std::lock_guard lock(mutex_);
    isFeedOver_ = true;
    for (const auto& held : std::exchange(feeds_, {})) {
        if (const auto feed = held.lock()) feed->close();
    }
}

void TerminalSession::drain() {
    constexpr int lateReadLimit = 64;
    bool isShellOver = false;
    int lateReads = 0;
    while (true) {
        // A negative number is passed over.
        std::array<pollfd, 3> watched{pollfd{terminal_.number(), POLLIN, 0},
                                      pollfd{stop_.number(), POLLIN, 0},
                                      pollfd{isShellOver ? -1 : shell_.endDescriptor().number(), POLLIN, 0}};
        ::poll(watched.data(), watched.size(), -1);
        const bool hasOutput = watched[0].revents != 0;
        if (hasOutput && !readSome()) break;
        if (watched[1].revents != 0) break;
        // What it still said comes first; who else holds the terminal is drained on, without readers.
        if (watched[2].revents != 0 && (!hasOutput || ++lateReads > lateReadLimit)) {
            isShellOver = true;
            closeFeeds();
        }
    }
    closeFeeds();
    eventfd_t ignored = 0;
    ::eventfd_read(stop_.number(), &ignored);
}

}  // namespace tarvo
