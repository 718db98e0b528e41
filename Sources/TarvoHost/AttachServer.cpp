#include "TarvoHost/AttachServer.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

using Kind = AttachFrame::Kind;
using SteadyClock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds tick{100};
/// For the other side to take what is still to be said once the host stops.
constexpr std::chrono::milliseconds farewellTime{1000};
constexpr std::size_t shortestPrefix = 4;

/// A size that no terminal can have, as of a person's terminal that has none, changes nothing.
void resize(TerminalSession& terminal, const AttachSize& size) {
    const auto side = [](std::int64_t length) {
        return static_cast<int>(std::clamp<std::int64_t>(length, 0, 1 << 20));
    };
    (void)terminal.resize(side(size.rows), side(size.columns));
}

std::string upperCase(std::string text) {
    for (auto& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

}  // namespace

/// One joined terminal: a thread that reads what it sends, and one that writes what the session puts out.
struct AttachServer::Connection {
    Connection(const AttachServer& server, FileDescriptor accepted)
        : server_(server), socket_(std::move(accepted)), reader_([this] {
              serve();
              isOver_ = true;
          }) {}
    ~Connection() {
        stop();
        reader_.join();
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    [[nodiscard]] bool isOver() const { return isOver_; }
    /// Begins to end it.
    void stop() {
        if (isStopping_) return;
        farewell_ = SteadyClock::now() + farewellTime;
        isStopping_ = true;
        ::shutdown(socket_.number(), SHUT_RD);
    }

  private:
    void serve();
    [[nodiscard]] Result<std::shared_ptr<TerminalSession>, std::string> join(AttachFrameReader& frames,
                                                                             std::string_view& left);
    void forward(TerminalSession& terminal, AttachFrameReader& frames, std::string_view left);
    void write(TerminalFeed& feed);
    void handle(const AttachFrame& frame, TerminalSession& terminal);
    /// The next bytes; false at the end of the connection, or of the time.
    bool receive(std::string_view& bytes, int milliseconds);
    bool send(Kind kind, std::string payload);

    const AttachServer& server_;
    FileDescriptor socket_;
    std::array<char, 16384> chunk_{};
    std::mutex sending_;
    /// Nothing is said any more after it; set before it stops, and read only then.
    SteadyClock::time_point farewell_{};
    std::atomic<bool> isStopping_ = false;
    std::atomic<bool> isGone_ = false;
    std::atomic<bool> isOver_ = false;
    std::thread reader_;
};

bool AttachServer::Connection::receive(std::string_view& bytes, int milliseconds) {
    pollfd watched{socket_.number(), POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, milliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0) return false;
    const auto count = ::recv(socket_.number(), chunk_.data(), chunk_.size(), 0);
    if (count <= 0) return count < 0 && errno == EINTR;
    bytes = {chunk_.data(), static_cast<std::size_t>(count)};
    return true;
}

bool AttachServer::Connection::send(Kind kind, std::string payload) {
    const auto bytes = AttachFrame{kind, std::move(payload)}.encoded();
    const std::lock_guard turn(sending_);
    const auto isTooLate = [&] { return isStopping_ && SteadyClock::now() >= farewell_; };
    for (std::string_view left = bytes; !left.empty();) {
        const auto count = ::send(socket_.number(), left.data(), left.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count > 0) left.remove_prefix(static_cast<std::size_t>(count));
        if (count >= 0 || errno == EINTR) continue;
        if (errno != EAGAIN || isGone_ || isTooLate()) return false;
        pollfd watched{socket_.number(), POLLOUT, 0};
        ::poll(&watched, 1, static_cast<int>(tick.count()));
    }
    return true;
}

Result<std::shared_ptr<TerminalSession>, std::string> AttachServer::Connection::join(
    AttachFrameReader& frames, std::string_view& left) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (::getsockopt(socket_.number(), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 ||
        server_.panes_.holds(peer.pid)) {
        return failure(std::string(
            "Sessions are joined by a person: not from inside an agent's terminal session. Use a terminal of "
            "your own."));
    }
    std::optional<AttachFrame> first;
    const auto until = std::chrono::steady_clock::now() + maxJoinTime;
    while (!first) {
        const auto time =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (time.count() <= 0 || !receive(left, static_cast<int>(time.count())))
            return failure(std::string("No session was asked for."));
        auto read = frames.next(left);
        if (!read) return failure(read.error());
        first = *std::move(read);
    }
    const auto asked = first->kind == Kind::join ? decodeJSON<AttachJoin>(first->payload)
                                                 : failure(JSONDecodeError{"", "no request to join"});
    if (!asked) return failure("No session was asked for: " + asked.error().message() + ".");
    const auto pane = server_.find(asked->session);
    if (!pane) return failure(pane.error());
    auto terminal = server_.panes_.terminal(pane->id);
    if (!terminal && pane->isTerminal()) return failure("\"" + pane->title + "\" has just been closed.");
    if (!terminal)
        return failure("\"" + pane->title + "\" is no terminal, and only terminals can be joined.");
    resize(*terminal, asked->size);
    if (!send(Kind::joined, encodeJSON(AttachJoined{pane->id.text(), pane->title})))
        return failure(std::string("The terminal is gone."));
    return terminal;
}

void AttachServer::Connection::serve() {
    AttachFrameReader frames;
    std::string_view left;
    const auto terminal = join(frames, left);
    if (terminal) {
        forward(**terminal, frames, left);
    } else {
        send(Kind::ended, terminal.error());
    }
    ::shutdown(socket_.number(), SHUT_RDWR);
}

void AttachServer::Connection::forward(TerminalSession& terminal, AttachFrameReader& frames,
                                       std::string_view left) {
    const auto feed = terminal.subscribe();
    std::thread writer([&] { write(*feed); });
    while (true) {
        auto frame = frames.next(left);
        if (!frame) {
            // The session goes on, so that is not said.
            send(Kind::ended, frame.error());
            isGone_ = true;
            break;
        }
        if (*frame) {
            handle(**frame, terminal);
        } else if (!receive(left, -1)) {
            break;
        }
    }
    if (!isStopping_) isGone_ = true;
    feed->close();
    writer.join();
}

void AttachServer::Connection::handle(const AttachFrame& frame, TerminalSession& terminal) {
    if (frame.kind == Kind::input) {
        if (auto typed = terminal.type(frame.payload); !typed && !isStopping_)
            send(Kind::notice, "Not all was typed: " + typed.error() + ".");
    } else if (frame.kind == Kind::resize) {
        const auto size = decodeJSON<AttachSize>(frame.payload);
        if (size) resize(terminal, *size);
    }
}

void AttachServer::Connection::write(TerminalFeed& feed) {
    std::optional<std::uint64_t> expected;
    while (!isGone_) {
        const bool isLast = feed.isClosed();
        const auto output = feed.receive(tick);
        if (!output) {
            if (isLast) break;
            continue;
        }
        if (expected && output->offset > *expected)
            send(Kind::dropped, std::to_string(output->offset - *expected));
        expected = output->offset + output->bytes.size();
        for (std::string_view bytes = output->bytes; !bytes.empty();) {
            const auto piece = bytes.substr(0, AttachFrame::maxPayloadBytes);
            bytes.remove_prefix(piece.size());
            if (!send(Kind::output, std::string(piece))) return;
        }
    }
    if (!isGone_) send(Kind::ended, isStopping_ ? "The host has stopped." : "The session has ended.");
    // Whoever reads from the other side is let go as well.
    ::shutdown(socket_.number(), SHUT_RDWR);
}

AttachServer::AttachServer(const SessionPanes& panes) : panes_(panes) {}
AttachServer::~AttachServer() {
    stop();
}

Result<OpenPane, std::string> AttachServer::find(const std::string& named) const {
    // Titles are the agents' to choose, also one that reads like the beginning of another's id.
    std::vector<OpenPane> meant;
    const auto prefix = upperCase(named);
    for (auto& pane : panes_.panes()) {
        const auto id = pane.id.text();
        if (id == prefix) return pane;
        if (pane.title == named || (prefix.size() >= shortestPrefix && id.starts_with(prefix)))
            meant.push_back(std::move(pane));
    }
    if (meant.size() == 1) return std::move(meant.front());
    if (!meant.empty()) {
        std::string ids;
        for (const auto& pane : meant) ids += "\n  " + pane.id.text() + "  " + pane.title;
        return failure("Several sessions are meant by \"" + named + "\". Give the id of one:" + ids);
    }
    return failure("No session has the id or title \"" + named +
                   "\", or an id that begins so. See tarvo status for those that are open.");
}

Result<void, std::string> AttachServer::listen(const std::filesystem::path& socket) {
    const auto name = socket.filename().native();
    const auto fail = [&](int code) {
        return failure("cannot listen on " + socket.native() + ": " + std::generic_category().message(code));
    };
    // A socket's path may have about a hundred bytes; through its directory's descriptor any depth will do.
    const FileDescriptor directory(::open(socket.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen()) return fail(errno);
    ::unlinkat(directory.number(), name.c_str(), 0);
    listener_ = FileDescriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    stop_ = FileDescriptor(::eventfd(0, EFD_CLOEXEC));
    if (!listener_.isOpen() || !stop_.isOpen()) return fail(errno);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto path = "/proc/self/fd/" + std::to_string(directory.number()) + "/" + name;
    if (path.size() >= sizeof address.sun_path) return fail(ENAMETOOLONG);
    path.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::bind(listener_.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::fchmodat(directory.number(), name.c_str(), 0600, 0) != 0 ||
        ::listen(listener_.number(), SOMAXCONN) != 0)
        return fail(errno);
    path_ = socket;
    acceptor_ = std::thread([this] { acceptUntilStopped(); });
    return {};
}

void AttachServer::acceptUntilStopped() {
    while (true) {
        std::array<pollfd, 2> watched{pollfd{listener_.number(), POLLIN, 0},
                                      pollfd{stop_.number(), POLLIN, 0}};
        ::poll(watched.data(), watched.size(), 1000);
        if (watched[1].revents != 0) return;
        removeEnded();
        if (watched[0].revents == 0) continue;
        FileDescriptor peer(::accept4(listener_.number(), nullptr, nullptr, SOCK_CLOEXEC));
        if (!peer.isOpen()) {
            // Without a descriptor left it would be tried over and over.
            if (errno == EMFILE || errno == ENFILE) std::this_thread::sleep_for(tick);
            continue;
        }
        if (connections_.size() < maxConnections) {
            connections_.push_back(std::make_unique<Connection>(*this, std::move(peer)));
            continue;
        }
        const auto refusal =
            AttachFrame{Kind::ended, "Too many terminals are joined already, " +
                                         std::to_string(maxConnections) + ". Leave one of them first."}
                .encoded();
        (void)::send(peer.number(), refusal.data(), refusal.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void AttachServer::removeEnded() {
    connections_.remove_if([](const auto& connection) { return connection->isOver(); });
}

void AttachServer::stop() {
    if (!acceptor_.joinable()) return;
    ::eventfd_write(stop_.number(), 1);
    acceptor_.join();
    listener_.close();
    ::unlink(path_.c_str());
    // All at the same time.
    for (const auto& connection : connections_) connection->stop();
    connections_.clear();
}

}  // namespace tarvo
