#include "TarvoHost/HTTPServer.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <boost/asio/generic/stream_protocol.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/status.hpp>
#include <boost/beast/http/string_body.hpp>
#include <cerrno>
#include <cstring>
#include <set>
#include <thread>

#include "JSON/JSONMembers.hpp"
#include "Platform/FileDescriptor.hpp"

namespace tarvo {
namespace {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using boost::system::error_code;
using Socket = asio::generic::stream_protocol::socket;
using Parser = http::request_parser<http::string_body>;

/// How long, and how much, a refused client may go on sending before it is cut off: closing at once would
/// make the system drop the refusal before the client has read it.
constexpr std::chrono::seconds lingerTime{2};

std::string lowerCased(std::string_view text) {
    std::string lower(text);
    for (auto& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

HTTPReply refusal(unsigned status, std::string_view why) {
    return {status, R"({"error":)" + jsonStringLiteral(why) + "}"};
}

HTTPReply refusal(const error_code& error) {
    if (error == http::error::header_limit) return refusal(431, "The request's headers are too large.");
    if (error == http::error::body_limit) return refusal(413, "The request's body is too large.");
    return refusal(400, "The request is not well-formed HTTP.");
}

/// What leaves two readings of where the body ends, each of which someone takes; nothing when only one is
/// left.
const char* misframed(const HTTPRequest& head) {
    const auto lengths = head.headerCount("content-length");
    const auto encodings = head.headerCount("transfer-encoding");
    if (lengths > 0 && encodings > 0) return "A request may not give a length beside a transfer encoding.";
    const auto length = head.header("content-length");
    if (lengths > 1 || (length && length->find_first_not_of("0123456789") != std::string_view::npos))
        return "A request may give one length only.";
    const auto encoding = head.header("transfer-encoding");
    if (encodings > 0 && (!encoding || lowerCased(*encoding) != "chunked"))
        return "The only transfer encoding that is served is chunked.";
    return nullptr;
}

/// The process that connected to a Unix-domain socket; 0 for any other socket.
pid_t processBehind(int socket) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(socket, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 ? peer.pid : 0;
}

std::string render(const HTTPReply& reply, bool keepsAlive) {
    std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " ";
    const auto reason = http::obsolete_reason(http::int_to_status(reply.status));
    text.append(reason.data(), reason.size());
    text +=
        "\r\nContent-Type: " + reply.contentType + "\r\nContent-Length: " + std::to_string(reply.body.size());
    text += keepsAlive ? "\r\n\r\n" : "\r\nConnection: close\r\n\r\n";
    text += reply.body;
    return text;
}

}  // namespace

std::size_t HTTPRequest::headerCount(std::string_view name) const {
    return static_cast<std::size_t>(std::count_if(headers.begin(), headers.end(),
                                                  [&](const auto& header) { return header.first == name; }));
}

std::optional<std::string_view> HTTPRequest::header(std::string_view name) const {
    std::optional<std::string_view> found;
    for (const auto& [key, value] : headers) {
        if (key != name) continue;
        if (found) return std::nullopt;
        found = value;
    }
    return found;
}

namespace {

class Connection;

}  // namespace

struct HTTPServer::State : std::enable_shared_from_this<HTTPServer::State> {
    State(WorkerPool& pool, HTTPLimits bounds) : workers(pool), limits(bounds) {}

    WorkerPool& workers;
    HTTPLimits limits;
    asio::io_context io{1};
    std::set<std::shared_ptr<Connection>> connections;
    std::vector<std::function<void()>> closeListeners;
    std::thread thread;

    template <class Acceptor>
    void accept(const std::shared_ptr<Acceptor>& acceptor, const std::shared_ptr<const HTTPService>& service);
    void serve(Socket socket, std::shared_ptr<const HTTPService> service);
};

namespace {

/// One client's connection: read a head, look at it, read the body, have it answered, and again.
///
/// Everything but the answering runs on the server's one thread.
class Connection : public std::enable_shared_from_this<Connection> {
  public:
    Connection(Socket socket, std::shared_ptr<const HTTPService> service, HTTPLimits limits,
               WorkerPool& workers, std::weak_ptr<void> server,
               std::function<void(const std::shared_ptr<Connection>&)> whenClosed)
        : socket_(std::move(socket)),
          timer_(socket_.get_executor()),
          service_(std::move(service)),
          limits_(limits),
          workers_(workers),
          server_(std::move(server)),
          whenClosed_(std::move(whenClosed)),
          peerProcess_(processBehind(socket_.native_handle())),
          buffer_(limits.maxHeaderBytes + 16384) {}

    void readRequest() {
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(limits_.maxHeaderBytes));
        parser_->body_limit(limits_.maxBodyBytes);
        parser_->eager(false);
        // A connection that was never of use is held to the time of a head; one that served waits for its
        // next request.
        if (!hasServed_ || buffer_.size() > 0) {
            expireAfter(limits_.maxHeaderTime);
            readHead();
            return;
        }
        socket_.async_wait(Socket::wait_read, [self = shared_from_this()](error_code error) {
            if (error) return self->close();
            self->expireAfter(self->limits_.maxHeaderTime);
            self->readHead();
        });
    }

    void close() {
        if (!socket_.is_open()) return;
        disarm();
        error_code ignored;
        socket_.close(ignored);
        if (auto notice = std::exchange(goneNotice_, nullptr)) notice();
        whenClosed_(shared_from_this());
    }

    /// Begins to watch for the client's going; the notice is dropped once the answer is on its way.
    void watch(std::function<void()> notice) {
        if (!isAnswering_) return;
        if (!socket_.is_open()) return notice();
        goneNotice_ = std::move(notice);
        waitForMore();
    }

  private:
    /// Ends the read under way, and whatever reads it goes on with, once the time is over.
    void expireAfter(std::chrono::milliseconds time) {
        timer_.expires_after(time);
        timer_.async_wait([self = shared_from_this()](error_code error) {
            if (error || self->timer_.expiry() > std::chrono::steady_clock::now()) return;
            self->timedOut_ = true;
            error_code ignored;
            self->socket_.cancel(ignored);
            // A step that had just got its bytes is past cancelling; the next one is not.
            self->expireAfter(std::chrono::milliseconds(20));
        });
    }

    /// Also holds off a wait that is over but has not been told yet.
    void disarm() { timer_.expires_at(asio::steady_timer::time_point::max()); }

    void readHead() {
        http::async_read_header(socket_, buffer_, *parser_,
                                [self = shared_from_this()](error_code error, std::size_t) {
                                    if (self->failed(error)) return;
                                    self->lookAtHead();
                                });
    }

    /// Ends the request when reading it failed: with words where the client may still read them, else by
    /// closing.
    bool failed(error_code error) {
        disarm();
        const bool wasTooSlow = std::exchange(timedOut_, false);
        if (!error) return false;
        if (wasTooSlow) {
            refuse(refusal(408, "The request took too long to arrive."));
        } else if (error.category() == http::make_error_code(http::error::bad_method).category() &&
                   error != http::error::end_of_stream && error != http::error::partial_message) {
            refuse(refusal(error));
        } else {
            close();
        }
        return true;
    }

    void lookAtHead() {
        const auto& message = parser_->get();
        request_ = {};
        request_.peerProcess = peerProcess_;
        request_.method = std::string(message.method_string());
        request_.target = std::string(message.target());
        for (const auto& field : message) {
            request_.headers.emplace_back(
                lowerCased(std::string_view(field.name_string().data(), field.name_string().size())),
                std::string(field.value()));
        }
        keepsAlive_ = message.keep_alive();
        if (const auto* why = misframed(request_)) return refuse(refusal(400, why));
        if (auto reply = service_->refusal(request_)) return refuse(*reply);
        if (const auto expect = request_.header("expect")) return continueThenReadBody(*expect);
        readBody();
    }

    void continueThenReadBody(std::string_view expect) {
        if (lowerCased(expect) != "100-continue")
            return refuse(refusal(417, "Only 100-continue can be expected."));
        outgoing_ = "HTTP/1.1 100 Continue\r\n\r\n";
        asio::async_write(socket_, asio::buffer(outgoing_),
                          [self = shared_from_this()](error_code error, std::size_t) {
                              if (error) return self->close();
                              self->readBody();
                          });
    }

    void readBody() {
        if (parser_->is_done()) return answer();
        expireAfter(limits_.maxBodyTime);
        parser_->eager(true);
        http::async_read(socket_, buffer_, *parser_,
                         [self = shared_from_this()](error_code error, std::size_t) {
                             if (self->failed(error)) return;
                             self->answer();
                         });
    }

    void waitForMore() {
        socket_.async_wait(Socket::wait_read, [self = shared_from_this()](error_code error) {
            if (!error && self->isAnswering_) self->readAhead();
        });
    }

    /// Takes what the client sends while its answer is being worked on, since its end comes behind that. Of
    /// one that sends more than the buffer takes, the end is seen only after the answer.
    void readAhead() {
        constexpr std::size_t step = 4096;
        if (buffer_.size() + step > buffer_.max_size()) return;
        // Not through Asio: its next read would wait for ever behind an end that was read before.
        const auto space = buffer_.prepare(step);
        const auto count = ::recv(socket_.native_handle(), space.data(), step, MSG_DONTWAIT);
        const bool isStillThere = count > 0 || (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        if (!isStillThere) return close();
        buffer_.commit(count > 0 ? static_cast<std::size_t>(count) : 0);
        waitForMore();
    }

    void answer();
    void send(const HTTPReply& reply) {
        isAnswering_ = false;
        goneNotice_ = nullptr;
        request_ = {};
        if (!socket_.is_open()) return;
        hasServed_ = true;
        error_code ignored;
        socket_.cancel(ignored);
        outgoing_ = render(reply, keepsAlive_);
        expireAfter(limits_.maxReplyTime);
        asio::async_write(socket_, asio::buffer(outgoing_),
                          [self = shared_from_this()](error_code error, std::size_t) {
                              if (error) return self->close();
                              self->disarm();
                              self->timedOut_ = false;
                              // Great answers are not kept in memory for as long as the client stays.
                              if (self->outgoing_.capacity() > 65536) self->outgoing_ = {};
                              if (!self->keepsAlive_) return self->linger();
                              self->readRequest();
                          });
    }

    /// Answers without having read the whole request, and closes.
    void refuse(const HTTPReply& reply) {
        keepsAlive_ = false;
        outgoing_ = render(reply, false);
        expireAfter(limits_.maxReplyTime);
        asio::async_write(socket_, asio::buffer(outgoing_),
                          [self = shared_from_this()](error_code error, std::size_t) {
                              if (error) return self->close();
                              self->linger();
                          });
    }

    void linger() {
        error_code ignored;
        socket_.shutdown(Socket::shutdown_send, ignored);
        expireAfter(lingerTime);
        discard();
    }

    void discard() {
        buffer_.clear();
        socket_.async_read_some(buffer_.prepare(16384),
                                [self = shared_from_this()](error_code error, std::size_t) {
                                    if (error || self->timedOut_) return self->close();
                                    self->discard();
                                });
    }

    Socket socket_;
    asio::steady_timer timer_;
    std::shared_ptr<const HTTPService> service_;
    HTTPLimits limits_;
    WorkerPool& workers_;
    std::weak_ptr<void> server_;
    std::function<void(const std::shared_ptr<Connection>&)> whenClosed_;
    const pid_t peerProcess_;
    boost::beast::flat_buffer buffer_;
    std::optional<Parser> parser_;
    HTTPRequest request_;
    std::string outgoing_;
    std::function<void()> goneNotice_;
    bool keepsAlive_ = false;
    bool hasServed_ = false;
    bool isAnswering_ = false;
    bool timedOut_ = false;
};

/// What a handler on a worker's thread sees of its client.
class Presence final : public HTTPClientPresence {
  public:
    explicit Presence(std::shared_ptr<Connection> connection, asio::any_io_executor executor)
        : connection_(std::move(connection)), executor_(std::move(executor)) {}

    void whenGone(std::function<void()> notice) override {
        asio::post(executor_, [connection = connection_, n = std::move(notice)]() mutable {
            connection->watch(std::move(n));
        });
    }

  private:
    std::shared_ptr<Connection> connection_;
    asio::any_io_executor executor_;
};

void Connection::answer() {
    isAnswering_ = true;
    request_.body = std::move(parser_->get().body());
    // An answer may outlast the server; what it hands its reply to must not end before it.
    workers_.run(
        [server = server_.lock(), self = shared_from_this(), executor = socket_.get_executor()]() mutable {
            Presence presence(self, executor);
            HTTPReply reply;
            try {
                reply = self->service_->handle(self->request_, presence);
            } catch (const std::exception&) {
                reply = refusal(500, "The host failed to answer.");
            }
            asio::post(executor, [connection = std::move(self), answered = std::move(reply)]() mutable {
                connection->send(answered);
            });
        });
}

}  // namespace

template <class Acceptor>
void HTTPServer::State::accept(const std::shared_ptr<Acceptor>& acceptor,
                               const std::shared_ptr<const HTTPService>& service) {
    acceptor->async_accept(
        [this, acceptor, service](error_code error, typename Acceptor::protocol_type::socket socket) {
            if (error == asio::error::operation_aborted) return;
            if (error) {
                // Out of descriptors, most likely: give the connections a moment to end.
                auto pause = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
                pause->async_wait([this, acceptor, service, pause](error_code cancelled) {
                    if (!cancelled) accept(acceptor, service);
                });
                return;
            }
            serve(Socket(std::move(socket)), service);
            accept(acceptor, service);
        });
}

void HTTPServer::State::serve(Socket socket, std::shared_ptr<const HTTPService> service) {
    if (connections.size() >= limits.maxConnections) return;
    ::fcntl(socket.native_handle(), F_SETFD, FD_CLOEXEC);
    error_code ignored;
    socket.set_option(asio::ip::tcp::no_delay(true), ignored);
    const auto forget = [this](const std::shared_ptr<Connection>& closed) { connections.erase(closed); };
    auto connection = std::make_shared<Connection>(std::move(socket), std::move(service), limits, workers,
                                                   weak_from_this(), forget);
    connections.insert(connection);
    connection->readRequest();
}

HTTPServer::HTTPServer(WorkerPool& workers, HTTPLimits limits)
    : state_(std::make_shared<State>(workers, limits)) {}

HTTPServer::~HTTPServer() {
    stop();
}

Result<std::uint16_t, std::string> HTTPServer::listenOnLoopback(std::uint16_t port, HTTPService service) {
    using asio::ip::tcp;
    auto acceptor = std::make_shared<tcp::acceptor>(state_->io);
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    error_code error;
    acceptor->open(tcp::v4(), error);
    if (!error) acceptor->set_option(tcp::acceptor::reuse_address(true), error);
    if (!error) acceptor->bind(endpoint, error);
    if (!error) acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error)
        return failure("cannot listen on 127.0.0.1 port " + std::to_string(port) + ": " + error.message());
    ::fcntl(acceptor->native_handle(), F_SETFD, FD_CLOEXEC);
    state_->closeListeners.emplace_back([acceptor] {
        error_code ignored;
        acceptor->close(ignored);
    });
    state_->accept(acceptor, std::make_shared<const HTTPService>(std::move(service)));
    return acceptor->local_endpoint().port();
}

Result<void, std::string> HTTPServer::listenOnSocket(const std::filesystem::path& path, HTTPService service) {
    using asio::local::stream_protocol;
    const auto name = path.filename().native();
    const auto fail = [&](int code) {
        return failure("cannot listen on " + path.native() + ": " + std::generic_category().message(code));
    };
    // A socket's path may have about a hundred bytes; through its directory's descriptor any depth will do.
    const FileDescriptor directory(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!directory.isOpen()) return fail(errno);
    ::unlinkat(directory.number(), name.c_str(), 0);
    auto acceptor = std::make_shared<stream_protocol::acceptor>(state_->io);
    error_code error;
    acceptor->open(stream_protocol(), error);
    if (error) return fail(error.value());
    ::fcntl(acceptor->native_handle(), F_SETFD, FD_CLOEXEC);
    const auto shortPath = "/proc/self/fd/" + std::to_string(directory.number()) + "/" + name;
    acceptor->bind(stream_protocol::endpoint(shortPath), error);
    if (error) return fail(error.value());
    if (::fchmodat(directory.number(), name.c_str(), 0600, 0) != 0) return fail(errno);
    acceptor->listen(asio::socket_base::max_listen_connections, error);
    if (error) return fail(error.value());
    state_->closeListeners.emplace_back([acceptor, path] {
        error_code ignored;
        acceptor->close(ignored);
        ::unlink(path.c_str());
    });
    state_->accept(acceptor, std::make_shared<const HTTPService>(std::move(service)));
    return {};
}

void HTTPServer::start() {
    state_->thread = std::thread([state = state_] { state->io.run(); });
}

void HTTPServer::stop() {
    if (!state_->thread.joinable()) return;
    asio::post(state_->io, [state = state_.get()] {
        for (const auto& closeListener : state->closeListeners) closeListener();
        for (const auto& connection : std::set(state->connections)) connection->close();
        state->io.stop();
    });
    state_->thread.join();
}

}  // namespace tarvo
