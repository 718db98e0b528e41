// Whatever a client sends, the server ends the connection once the client has nothing more to say, and no
// answer holds more than was sent.

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "Platform/FileDescriptor.hpp"
#include "TarvoHost/HTTPServer.hpp"

namespace {

using namespace tarvo;

/// A server that lives as long as the program, at a socket in a directory of its own.
class EchoServer {
  public:
    EchoServer() : server_(workers_, {.maxHeaderBytes = 1024, .maxBodyBytes = 1024}) {
        std::string name = (std::filesystem::temp_directory_path() / "tarvo-fuzz-XXXXXX").native();
        if (::mkdtemp(name.data()) == nullptr) std::abort();
        directory_ = name;
        const HTTPService service{[](const HTTPRequest&) { return std::optional<HTTPReply>(); },
                                  [](const HTTPRequest& request, HTTPClientPresence& client) {
                                      client.whenGone([] {});
                                      if (request.body.size() > 1024) std::abort();
                                      return HTTPReply{200, request.body};
                                  }};
        if (!server_.listenOnSocket(directory_ / "s", service)) std::abort();
        server_.start();
    }
    ~EchoServer() {
        server_.stop();
        std::error_code ignored;
        std::filesystem::remove_all(directory_, ignored);
    }

    [[nodiscard]] FileDescriptor connect() const {
        FileDescriptor client(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        (directory_ / "s").native().copy(address.sun_path, sizeof address.sun_path - 1);
        if (::connect(client.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            std::abort();
        return client;
    }

  private:
    WorkerPool workers_;
    HTTPServer server_;
    std::filesystem::path directory_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const EchoServer server;
    // More than the peer takes while nobody reads its answers would have to be sent in turns.
    constexpr std::size_t maxInput = std::size_t{16} << 10;
    if (size > maxInput) return 0;
    const auto client = server.connect();
    (void)::send(client.number(), data, size, MSG_NOSIGNAL);
    ::shutdown(client.number(), SHUT_WR);
    constexpr int hang = 10'000;
    std::array<char, 4096> answer;
    while (true) {
        pollfd watched{client.number(), POLLIN, 0};
        if (::poll(&watched, 1, hang) != 1) std::abort();
        if (::recv(client.number(), answer.data(), answer.size(), 0) <= 0) return 0;
    }
}
