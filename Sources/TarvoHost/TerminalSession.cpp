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

namespace tarvo {
namespace {

constexpr std::chrono::milliseconds shellEndGrace{1000};
constexpr winsize initialSize{.ws_row = 40, .ws_col = 120, .ws_xpixel = 0, .ws_ypixel = 0};

std::string systemMessage(std::string_view what, int code) {
    return std::string(what) + ": " + std::generic_category().message(code);
}

}  // namespace

Result<std::unique_ptr<TerminalSession>, std::string> TerminalSession::start(Request request) {
    FileDescriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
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
    const auto session = shell_.pid();
    endProcesses(
        [&](const ProcessTable& table) {
            std::vector<ProcessEntry> chosen;
            // Only what is still below this host can have been started here, whatever its environment says.
            for (const auto& entry : table.descendants(::getpid())) {
                if (entry.session == session || hasEnvironmentEntry(entry.pid, marker_))
                    chosen.push_back(entry);
            }
            return chosen;
        },
        shellEndGrace);
    ::eventfd_write(stop_.number(), 1);
    drainer_.join();
}

bool TerminalSession::isRunning() {
    return !shell_.waitFor(std::chrono::milliseconds(0));
}

std::string TerminalSession::recentOutput() {
    const std::lock_guard lock(mutex_);
    return output_;
}

Result<void, std::string> TerminalSession::type(std::string_view text) {
    while (!text.empty()) {
        const auto count = ::write(terminal_.number(), text.data(), text.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return failure(systemMessage("cannot type into the terminal", errno));
        text.remove_prefix(static_cast<std::size_t>(count));
    }
    return {};
}

void TerminalSession::drain() {
    std::array<char, 16384> chunk;
    while (true) {
        std::array<pollfd, 2> watched{pollfd{terminal_.number(), POLLIN, 0},
                                      pollfd{stop_.number(), POLLIN, 0}};
        ::poll(watched.data(), watched.size(), -1);
        if (watched[1].revents != 0) return;
        if (watched[0].revents == 0) continue;
        const auto count = ::read(terminal_.number(), chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        // Nobody holds the other side any more: what comes later, if anything, is not this session's.
        if (count <= 0) break;
        const std::lock_guard lock(mutex_);
        output_.append(chunk.data(), static_cast<std::size_t>(count));
        if (output_.size() > 2 * scrollbackBytes) output_.erase(0, output_.size() - scrollbackBytes);
    }
    eventfd_t ignored = 0;
    ::eventfd_read(stop_.number(), &ignored);
}

}  // namespace tarvo
