#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/signalfd.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <optional>

#include "AttachClient.hpp"
#include "Commands.hpp"
#include "Printing.hpp"
#include "SessionCommands.hpp"

namespace tarvo::commands {
namespace {

using Kind = AttachFrame::Kind;

/// Ctrl-], which leaves a session: its byte, and how terminals tell it that a program in the session has
/// asked to tell keys apart ("CSI u" keys, and xterm's "modifyOtherKeys").
constexpr std::array<std::string_view, 4> leavingKeys = {"\x1d", "\x1b[93;5u", "\x1b[93;5:1u",
                                                         "\x1b[27;5;93~"};
/// How much waits to be shown or sent before nothing more is taken from the other side.
constexpr std::size_t maxWaitingBytes = std::size_t{64} << 10;

/// The person's terminal while it is joined: raw, and put back at the end of its life.
class RawTerminal {
  public:
    /// Standard input and output must be terminals.
    RawTerminal() {
        ::tcgetattr(STDIN_FILENO, &saved_);
        // Opened anew, so that it can be written to without waiting and nobody else's descriptor changes.
        std::array<char, 256> name{};
        if (::ttyname_r(STDOUT_FILENO, name.data(), name.size()) == 0)
            output_ = FileDescriptor(::open(name.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        enter();
    }
    ~RawTerminal() { leave(); }
    RawTerminal(const RawTerminal&) = delete;
    RawTerminal& operator=(const RawTerminal&) = delete;

    [[nodiscard]] static bool isThere() {
        return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
    }
    [[nodiscard]] static AttachSize size() {
        winsize size{};
        ::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size);
        return {size.ws_row, size.ws_col};
    }
    [[nodiscard]] int output() const { return output_.isOpen() ? output_.number() : STDOUT_FILENO; }

    void show(std::string_view bytes) { unshown_ += bytes; }
    /// A line of our own among what the session shows.
    void tell(std::string_view line) { unshown_ += "\r\n[" + printing::plain(line) + "]\r\n"; }
    [[nodiscard]] std::size_t unshownBytes() const { return unshown_.size(); }
    /// Writes what the terminal takes now; false when it is gone.
    bool write() {
        while (!unshown_.empty()) {
            const auto count = ::write(output(), unshown_.data(), unshown_.size());
            if (count < 0 && errno == EINTR) continue;
            if (count < 0) return errno == EAGAIN;
            unshown_.erase(0, static_cast<std::size_t>(count));
        }
        return true;
    }

    void enter() {
        auto raw = saved_;
        ::cfmakeraw(&raw);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    }
    void leave() {
        constexpr std::chrono::milliseconds patience{500};
        // What a program in the session may have switched on: the other screen, reports of the mouse, of
        // pastes and of the focus, keys told apart, a hidden cursor, colours.
        show(
            "\x1b[?1049l\x1b[?2004l\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1004l\x1b[?1006l\x1b[?1l\x1b>"
            "\x1b[=0u\x1b[>4;0m\x1b[?25h\x1b[0m\r\n");
        const auto until = std::chrono::steady_clock::now() + patience;
        while (write() && !unshown_.empty() && std::chrono::steady_clock::now() < until) {
            pollfd watched{output(), POLLOUT, 0};
            ::poll(&watched, 1, 50);
        }
        unshown_.clear();
        ::tcsetattr(STDIN_FILENO, TCSANOW, &saved_);
    }

  private:
    termios saved_{};
    FileDescriptor output_;
    std::string unshown_;
};

/// How it came to an end.
struct Leaving {
    std::string line;
    int status = failed;
};

class Attachment {
  public:
    Attachment(AttachClient& client, const sigset_t& signals)
        : client_(client), signals_(::signalfd(-1, &signals, SFD_CLOEXEC | SFD_NONBLOCK)) {}

    Leaving run() {
        while (!leaving_) {
            const bool takesInput = client_.unsentBytes() < maxWaitingBytes;
            const bool takesOutput = terminal_.unshownBytes() < maxWaitingBytes;
            std::array<pollfd, 4> watched{
                pollfd{takesInput ? STDIN_FILENO : -1, POLLIN, 0},
                pollfd{client_.descriptor(),
                       static_cast<short>((takesOutput ? POLLIN : 0) |
                                          (client_.unsentBytes() > 0 ? POLLOUT : 0)),
                       0},
                pollfd{terminal_.unshownBytes() > 0 ? terminal_.output() : -1, POLLOUT, 0},
                pollfd{signals_.number(), POLLIN, 0}};
            if (::poll(watched.data(), watched.size(), -1) < 0 && errno != EINTR)
                return {"Left: " + std::string(std::strerror(errno)) + "."};
            if (watched[3].revents != 0) obeySignal();
            if (watched[2].revents != 0 && !terminal_.write()) leave("Left: this terminal is gone.", failed);
            if (watched[1].revents != 0 && takesOutput) showOutput();
            if (watched[0].revents != 0) takeInput();
            if (!leaving_ && !client_.send() && !takesOutput) leave("The host is gone.", failed);
        }
        return *leaving_;
    }

  private:
    void leave(std::string line, int status) {
        if (!leaving_) leaving_ = Leaving{std::move(line), status};
    }

    void sendSize() { client_.queue({Kind::resize, encodeJSON(RawTerminal::size())}); }

    void obeySignal() {
        signalfd_siginfo signal{};
        if (::read(signals_.number(), &signal, sizeof signal) != sizeof signal) return;
        const auto number = static_cast<int>(signal.ssi_signo);
        if (number == SIGWINCH || number == SIGCONT) {
            // A shell that it was stopped under has put the terminal to its own use.
            if (number == SIGCONT) terminal_.enter();
            sendSize();
        } else if (number == SIGTSTP) {
            terminal_.leave();
            ::raise(SIGSTOP);
            terminal_.enter();
            sendSize();
        } else {
            leave(std::string("Left: ended by ") + ::strsignal(number) + ".", 128 + number);
        }
    }

    void takeInput() {
        std::array<char, 4096> typed;
        const auto count = ::read(STDIN_FILENO, typed.data(), typed.size());
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) return;
        if (count <= 0) return leave("Left: this terminal is gone.", failed);
        std::string_view bytes(typed.data(), static_cast<std::size_t>(count));
        auto chord = std::string_view::npos;
        for (const auto key : leavingKeys) chord = std::min(chord, bytes.find(key));
        bytes = bytes.substr(0, chord);
        if (!bytes.empty()) client_.queue({Kind::input, std::string(bytes)});
        if (chord == std::string_view::npos) return;
        // What was typed before it still counts.
        (void)client_.send();
        leave("Left the session; it goes on. Join it again with tarvo attach.", succeeded);
    }

    void showOutput() {
        auto frames = client_.receive();
        if (!frames) return leave(frames.error(), failed);
        for (const auto& frame : *frames) show(frame);
    }

    void show(const AttachFrame& frame) {
        switch (frame.kind) {
            case Kind::joined: {
                const auto joined = decodeJSON<AttachJoined>(frame.payload);
                hasJoined_ = true;
                terminal_.show("Joined " + printing::plain(joined ? joined->title : "the session") +
                               ". Ctrl-] leaves it and lets it go on.\r\n");
                break;
            }
            case Kind::output:
                terminal_.show(frame.payload);
                break;
            case Kind::dropped:
                terminal_.tell(frame.payload + " bytes of output are left out here: they came too fast");
                break;
            case Kind::notice:
                terminal_.tell(frame.payload);
                break;
            case Kind::ended:
                leave(frame.payload, hasJoined_ ? succeeded : failed);
                break;
            case Kind::join:
            case Kind::input:
            case Kind::resize:
                break;
        }
    }

    AttachClient& client_;
    FileDescriptor signals_;
    RawTerminal terminal_;
    std::optional<Leaving> leaving_;
    bool hasJoined_ = false;
};

}  // namespace

void addAttach(CLI::App& app, CommandAction& action) {
    auto* attach = app.add_subcommand("attach", "Join a session's terminal from yours; Ctrl-] leaves it");
    auto session = std::make_shared<std::string>();
    attach->add_option("SESSION", *session, "By id, the beginning of it (4 characters or more), or title")
        ->required();
    attach->callback([&action, session] {
        action = [session](const HostPaths& paths) { return commands::attach(paths, *session); };
    });
}

int attach(const HostPaths& paths, const std::string& session) {
    if (!RawTerminal::isThere()) {
        printing::error("A session is joined from a terminal: standard input and output must be one.");
        return failed;
    }
    AttachClient client(paths);
    if (!client.isOpen()) return printing::report(noHost(paths));
    sigset_t signals;
    ::sigemptyset(&signals);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGCONT, SIGWINCH})
        ::sigaddset(&signals, number);
    ::pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    client.queue({Kind::join, encodeJSON(AttachJoin{session, RawTerminal::size()})});
    const auto leaving = Attachment(client, signals).run();
    if (leaving.status == succeeded) {
        printing::line(leaving.line);
    } else {
        printing::error(leaving.line);
    }
    return leaving.status;
}

}  // namespace tarvo::commands
