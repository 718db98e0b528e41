// The host under load, as a client sees it: small tool calls over several kept connections, beside a baseline
// in the same run, a server that reads a request and answers the same bytes without looking at them.

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackClient.hpp"
#include "MCP/MCPCredentials.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;

constexpr int connections = 8;
constexpr int slowConnections = 500;

/// The baseline: a thread a connection, one answer for everything.
class StaticServer {
  public:
    explicit StaticServer(std::string answer) : answer_(std::move(answer)) {
        listener_ = FileDescriptor(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_.number(), reinterpret_cast<sockaddr*>(&address), length);
        ::listen(listener_.number(), 64);
        ::getsockname(listener_.number(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        // A process of its own, as the host is one.
        child_ = ::fork();
        if (child_ == 0) serve();
    }
    ~StaticServer() {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    [[nodiscard]] std::uint16_t port() const { return port_; }

  private:
    [[noreturn]] void serve() {
        while (true) {
            const int peer = ::accept(listener_.number(), nullptr, nullptr);
            const int on = 1;
            ::setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            std::thread([this, peer] {
                while (!readAnswer(peer).empty()) ::send(peer, answer_.data(), answer_.size(), MSG_NOSIGNAL);
                ::close(peer);
            }).detach();
        }
    }

    std::string answer_;
    FileDescriptor listener_;
    std::uint16_t port_ = 0;
    pid_t child_ = -1;
};

struct Load {
    double callsASecond = 0;
    double medianMicroseconds = 0;
    double p99Microseconds = 0;
};

Load load(std::uint16_t port, const std::string& request, int calls) {
    std::vector<std::thread> clients;
    std::vector<std::vector<double>> times(connections);
    const auto start = Clock::now();
    for (int i = 0; i < connections; ++i) {
        clients.emplace_back([&, i] {
            const auto peer = connectTo(port);
            auto& mine = times[static_cast<std::size_t>(i)];
            mine.reserve(static_cast<std::size_t>(calls / connections));
            for (int call = 0; call < calls / connections; ++call) {
                const auto sent = Clock::now();
                ::send(peer.number(), request.data(), request.size(), MSG_NOSIGNAL);
                if (readAnswer(peer.number()).empty()) break;
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - sent).count());
            }
        });
    }
    for (auto& client : clients) client.join();
    const auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::vector<double> all;
    for (const auto& mine : times) all.insert(all.end(), mine.begin(), mine.end());
    std::sort(all.begin(), all.end());
    return {static_cast<double>(all.size()) / seconds, all[all.size() / 2], all[all.size() * 99 / 100]};
}

long residentKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return 0;
}

/// Connections that each send one byte a second of a request that never becomes whole, made anew when they
/// are cut off.
class SlowClients {
  public:
    explicit SlowClients(std::uint16_t port) {
        for (int i = 0; i < slowConnections; ++i) peers_.push_back(connectTo(port));
        feeder_ = std::thread([this, port] {
            while (!stopping_) {
                for (auto& peer : peers_) {
                    if (::send(peer.number(), "P", 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1)
                        peer = connectTo(port);
                }
                std::this_thread::sleep_for(std::chrono::seconds(1));
            }
        });
    }
    ~SlowClients() {
        stopping_ = true;
        feeder_.join();
    }

  private:
    std::vector<FileDescriptor> peers_;
    std::atomic<bool> stopping_ = false;
    std::thread feeder_;
};

void print(const char* name, const Load& of, const Load& baseline) {
    fmt::print("| {} | {:.0f} | {:.0f} | {:.0f} | {:.2f} | {:.2f} |\n", name, of.callsASecond,
               of.medianMicroseconds, of.p99Microseconds, of.callsASecond / baseline.callsASecond,
               of.p99Microseconds / baseline.p99Microseconds);
}

int run(const std::filesystem::path& program, int calls, int soakCalls) {
    const std::string home =
        std::filesystem::temp_directory_path() / ("tarvo-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    auto host = ChildProcess::start(
        {.arguments = {program.native(), "serve", "--home", home}, .standardOutput = ChildStream::pipe});
    if (!host) {
        fmt::print(stderr, "{}\n", host.error().message());
        return 1;
    }
    char ready[256];
    if (::read(host->standardOutput().number(), ready, sizeof ready) <= 0) return 1;
    const auto credentials = MCPCredentials::load(home);
    if (!credentials) return 1;
    const std::string body = R"({"method":"tools/call","params":{"arguments":{},"name":"plan_status"}})";
    const auto request = fmt::format(
        "POST /mcp/rpc HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nContent-Length: {}\r\nContent-Type: "
        "application/json\r\n"
        "x-tarvo-agent-token: {}\r\nx-tarvo-session: {}\r\n\r\n{}",
        credentials->port, body.size(), credentials->token, credentials->sessionID, body);
    const auto port = static_cast<std::uint16_t>(credentials->port);

    const auto probe = connectTo(port);
    ::send(probe.number(), request.data(), request.size(), MSG_NOSIGNAL);
    const auto answer = readAnswer(probe.number());
    if (answer.find("200") == std::string::npos) return 1;
    const StaticServer baseline(answer);

    load(port, request, calls / 10);
    const auto floor = load(baseline.port(), request, calls);
    const auto quiet = load(port, request, calls);
    Load crowded;
    {
        const SlowClients slow(port);
        crowded = load(port, request, calls);
    }
    fmt::print(
        "| {} connections, plan_status | calls/s | median µs | p99 µs | rate : baseline | p99 : baseline |\n",
        connections);
    fmt::print("|---|---|---|---|---|---|\n");
    print("baseline: static answer, a thread a connection", floor, floor);
    print("host", quiet, floor);
    print("host beside 500 slow connections", crowded, floor);
    const auto before = residentKilobytes(host->pid());
    load(port, request, soakCalls);
    fmt::print("\nresident memory of the host: {} KiB, and {} KiB after {} more calls\n", before,
               residentKilobytes(host->pid()), soakCalls);
    host->terminate();
    host->wait();
    std::filesystem::remove_all(home);
    return 0;
}

}  // namespace

/// HostBenchmark [calls] [calls of the soak]
int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    const auto program = std::filesystem::canonical("/proc/self/exe").parent_path() / "tarvo";
    return run(program, argc > 1 ? std::stoi(argv[1]) : 80'000, argc > 2 ? std::stoi(argv[2]) : 1'000'000);
}
