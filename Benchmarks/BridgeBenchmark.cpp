// Measures the bridge as whole processes beside a forwarder that does nothing but forward, in one run and
// taking turns, so that both meet the same machine. The programs are looked for beside this one.

#include <fmt/format.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "MCP/TarvoPaths.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Files.hpp"

namespace {

using namespace tarvo;
using Clock = std::chrono::steady_clock;
using Microseconds = std::chrono::duration<double, std::micro>;

constexpr int starts = 400;
constexpr int calls = 5000;
constexpr int greatCalls = 1000;
/// Long enough that the first calls of a turn, with cold caches, stay out of the p99.
constexpr int callsInTurn = 1000;
constexpr int kills = 100;

/// A host that reads a request to its end and gives it the one answer it has; a call of "silent" gets none.
class StaticHost {
  public:
    explicit StaticHost(std::string body)
        : reply_(
              fmt::format("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: {}\r\n\r\n{}",
                          body.size(), body)),
          listener_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        auto* const raw = reinterpret_cast<sockaddr*>(&address);
        if (::bind(listener_.number(), raw, length) != 0 || ::listen(listener_.number(), 512) != 0 ||
            ::getsockname(listener_.number(), raw, &length) != 0) {
            throw std::runtime_error("cannot listen on the loopback interface");
        }
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { acceptAll(); });
    }
    ~StaticHost() {
        ::shutdown(listener_.number(), SHUT_RDWR);
        thread_.join();
    }
    StaticHost(const StaticHost&) = delete;
    StaticHost& operator=(const StaticHost&) = delete;

    [[nodiscard]] std::uint16_t port() const { return port_; }

  private:
    void acceptAll() {
        std::vector<std::thread> connections;
        while (true) {
            const int accepted = ::accept4(listener_.number(), nullptr, nullptr, SOCK_CLOEXEC);
            if (accepted < 0) break;
            connections.emplace_back([this, accepted] { serve(FileDescriptor(accepted)); });
        }
        for (auto& connection : connections) connection.join();
    }

    void serve(const FileDescriptor& connection) const {
        const int on = 1;
        ::setsockopt(connection.number(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::string request;
        std::array<char, 65536> chunk;
        while (true) {
            const auto count = ::read(connection.number(), chunk.data(), chunk.size());
            if (count <= 0) return;
            request.append(chunk.data(), static_cast<std::size_t>(count));
            const auto headEnd = request.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            const auto length =
                std::strtoul(request.c_str() + request.find("Content-Length: ") + 16, nullptr, 10);
            if (request.size() < headEnd + 4 + length) continue;
            if (request.find("\"silent\"") == std::string::npos &&
                ::send(connection.number(), reply_.data(), reply_.size(), MSG_NOSIGNAL) < 0)
                return;
            request.clear();
        }
    }

    std::string reply_;
    FileDescriptor listener_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

/// A home with credentials for the port, removed at the end.
class Home {
  public:
    explicit Home(std::uint16_t port, std::string_view token) {
        std::string name = (std::filesystem::temp_directory_path() / "tarvo-bench-XXXXXX").native();
        if (::mkdtemp(name.data()) == nullptr) throw std::runtime_error("cannot make " + name);
        path_ = name;
        const auto file = TarvoPaths::mcpCredentialFile(path_);
        const auto text = fmt::format(R"({{"port":{},"sessionID":"5f2c","token":"{}"}})", port, token);
        if (!createDirectories(file.parent_path()) || !writeFileAtomically(file, text, 0600))
            throw std::runtime_error("cannot write " + file.native());
    }
    ~Home() { std::filesystem::remove_all(path_); }
    Home(const Home&) = delete;
    Home& operator=(const Home&) = delete;

    [[nodiscard]] const std::string& path() const { return path_.native(); }

  private:
    std::filesystem::path path_;
};

/// One program under measurement, spoken to line by line.
class Subject {
  public:
    explicit Subject(const ChildProcessRequest& request) : process_(start(request)) {}

    /// The time from the line's leaving to the answer's last byte.
    Microseconds call(const std::string& line) {
        const auto begin = Clock::now();
        send(line);
        char last = 0;
        while (last != '\n') {
            const auto count = ::read(process_.standardOutput().number(), buffer_.data(), buffer_.size());
            if (count <= 0) throw std::runtime_error("a subject went away");
            last = buffer_[static_cast<std::size_t>(count) - 1];
        }
        return Clock::now() - begin;
    }
    void send(const std::string& line) {
        if (::write(process_.standardInput().number(), line.data(), line.size()) !=
            static_cast<ssize_t>(line.size()))
            throw std::runtime_error("a subject does not read");
    }
    [[nodiscard]] pid_t pid() const { return process_.pid(); }
    [[nodiscard]] long residentKB() const {
        const auto status = readFile("/proc/" + std::to_string(process_.pid()) + "/status", 65536);
        return std::strtol(status->c_str() + status->find("VmRSS:") + 6, nullptr, 10);
    }

  private:
    static ChildProcess start(const ChildProcessRequest& request) {
        auto process = ChildProcess::start(request);
        if (!process) throw std::runtime_error(process.error().message());
        return *std::move(process);
    }

    ChildProcess process_;
    std::array<char, 65536> buffer_;
};

struct Kind {
    std::string name;
    ChildProcessRequest request;
};

ChildProcessRequest spoken(std::vector<std::string> arguments, std::vector<std::string> environment) {
    return {.arguments = std::move(arguments),
            .environment = std::move(environment),
            .standardInput = ChildStream::pipe,
            .standardOutput = ChildStream::pipe};
}

double quantile(std::vector<Microseconds>& times, double at) {
    const auto nth = times.begin() + static_cast<std::ptrdiff_t>(at * static_cast<double>(times.size() - 1));
    std::nth_element(times.begin(), nth, times.end());
    return nth->count();
}

void printRow(std::string_view what, const std::array<double, 3>& values) {
    fmt::print("| {} | {:.1f} | {:.1f} | {:.2f} | {:.1f} | {:.2f} |\n", what, values[0], values[1],
               values[0] / values[1], values[2], values[0] / values[2]);
}

using Times = std::array<std::vector<Microseconds>, 3>;

void printQuantiles(const std::string& what, Times& times) {
    for (const auto& [name, at] : {std::pair("median", 0.5), std::pair("p99", 0.99)}) {
        printRow(fmt::format("{}, {}, µs", what, name),
                 {quantile(times[0], at), quantile(times[1], at), quantile(times[2], at)});
    }
}

const std::string handshake =
    R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},)"
    R"("clientInfo":{"name":"benchmark","version":"1.0.0"}}})"
    "\n";
const std::string toolCall =
    R"({"jsonrpc":"2.0","id":17,"method":"tools/call","params":{"name":"canvas_create","arguments":{"title":)"
    R"("Release plan","elements":[{"type":"rectangle","x":120,"y":80.5,"width":320,"height":160,"label":"Build"},)"
    R"({"type":"arrow","from":"a1","to":"b2"}]},"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28",)"
    R"("progressToken":17}}})"
    "\n";

/// An answer as a tool gives it, of about so many bytes.
std::string answer(std::size_t bytes) {
    std::string text = R"({"content":[{"text":")";
    while (text.size() + 40 < bytes) text += R"({\"id\":\"element-7\",\"title\":\"Plan – Überblick\"}, )";
    return text + R"(done","type":"text"}],"isError":false})";
}

void measureColdStart(const std::vector<Kind>& kinds) {
    Times times;
    for (int i = 0; i < starts; ++i) {
        for (std::size_t k = 0; k < kinds.size(); ++k) {
            const auto begin = Clock::now();
            Subject subject(kinds[k].request);
            subject.call(handshake);
            times[k].push_back(Clock::now() - begin);
        }
    }
    printQuantiles(fmt::format("cold start to the answer of initialize ({} each)", starts), times);
}

void measureCalls(const std::vector<Kind>& kinds, const std::string& what, int count, bool withMemory) {
    std::vector<std::unique_ptr<Subject>> subjects;
    for (const auto& kind : kinds) {
        subjects.push_back(std::make_unique<Subject>(kind.request));
        for (int i = 0; i < 20; ++i) subjects.back()->call(toolCall);
    }
    Times times;
    for (int done = 0; done < count; done += callsInTurn) {
        for (std::size_t k = 0; k < subjects.size(); ++k) {
            for (int i = 0; i < callsInTurn; ++i) times[k].push_back(subjects[k]->call(toolCall));
        }
    }
    printQuantiles(fmt::format("{} ({} each)", what, count), times);
    if (withMemory) {
        std::array<double, 3> resident{};
        for (std::size_t k = 0; k < subjects.size(); ++k)
            resident[k] = static_cast<double>(subjects[k]->residentKB());
        printRow(fmt::format("resident memory after {} calls, kB", count), resident);
    }
}

/// What a client is to the bridge: starts it, has a call in flight, and is killed with no time to clean up.
[[noreturn]] void beClient(const ChildProcessRequest& bridge, int announce) {
    Subject subject(bridge);
    subject.call(handshake);
    subject.send("{\"jsonrpc\":\"2.0\",\"id\":1,\"method\":\"silent\"}\n");
    const pid_t pid = subject.pid();
    if (::write(announce, &pid, sizeof pid) != sizeof pid) std::_Exit(1);
    while (true) ::pause();
}

/// How many bridges outlive their killed clients by more than a moment. Orphans become our children, so none
/// is overlooked.
int countOrphans(ChildProcessRequest bridge) {
    bridge.grouping = ChildGrouping::ownSession;
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    int orphans = 0;
    for (int i = 0; i < kills; ++i) {
        std::array<int, 2> ends{};
        if (::pipe(ends.data()) != 0) throw std::runtime_error("no pipe");
        const FileDescriptor reading(ends[0]);
        FileDescriptor writing(ends[1]);
        const pid_t client = ::fork();
        if (client == 0) beClient(bridge, writing.number());
        writing.close();
        pid_t pid = 0;
        if (::read(reading.number(), &pid, sizeof pid) != sizeof pid) throw std::runtime_error("no client");
        ::kill(client, SIGKILL);
        ::waitpid(client, nullptr, 0);
        const auto until = Clock::now() + std::chrono::seconds(1);
        pid_t ended = 0;
        while ((ended = ::waitpid(pid, nullptr, WNOHANG)) == 0 && Clock::now() < until) ::usleep(500);
        if (ended == 0) {
            ++orphans;
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
    return orphans;
}

int run(const std::string& bridge, const std::string& forwarder) {
    const StaticHost tiny(answer(300));
    const StaticHost small(answer(1200));
    const StaticHost great(answer(32768));
    const auto kinds = [&](const Home& home, const Home& agentHome, std::uint16_t port) {
        const auto number = std::to_string(port);
        return std::vector<Kind>{
            {"tarvo-mcp", spoken({bridge}, {"HOME=" + home.path(), "TARVO_AGENT_HOME=" + agentHome.path()})},
            {"keeping forwarder", spoken({forwarder, number, "keep"}, {})},
            {"connecting forwarder", spoken({forwarder, number, "fresh"}, {})}};
    };
    const Home home(small.port(), "b7e1");
    const Home agentHome(small.port(), "c904");
    const Home tinyHome(tiny.port(), "b7e1");
    const Home tinyAgentHome(tiny.port(), "c904");
    const Home greatHome(great.port(), "b7e1");
    const Home greatAgentHome(great.port(), "c904");
    const auto smallKinds = kinds(home, agentHome, small.port());

    fmt::print("| | tarvo-mcp | keeping forwarder | ratio | connecting forwarder | ratio |\n");
    fmt::print("|---|---|---|---|---|---|\n");
    measureColdStart(smallKinds);
    measureCalls(kinds(tinyHome, tinyAgentHome, tiny.port()), "forwarded call, 0.3 kB answer", calls, false);
    measureCalls(smallKinds, "forwarded call, 1.2 kB answer", calls, true);
    measureCalls(kinds(greatHome, greatAgentHome, great.port()), "forwarded call, 32 kB answer", greatCalls,
                 false);
    fmt::print("\n{} clients killed with a call in flight left {} orphans.\n", kills,
               countOrphans(smallKinds.front().request));
    return 0;
}

}  // namespace

/// Keeps all of the run on one processor. A wake-up across two costs as much as the rest of a call, and
/// whether it takes place is the scheduler's mood of the run.
void stayOnOneProcessor() {
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(0, &one);
    ::sched_setaffinity(0, sizeof one, &one);
}

int main() {
    try {
        stayOnOneProcessor();
        const auto programs = std::filesystem::canonical("/proc/self/exe").parent_path();
        return run(programs / "tarvo-mcp", programs / "StaticForwarder");
    } catch (const std::exception& error) {
        fmt::print(stderr, "{}\n", error.what());
        return 1;
    }
}
