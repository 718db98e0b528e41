#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <exception>
#include <optional>

#include "MeshReply.hpp"
#include "Platform/Environment.hpp"
#include "Text/TerminalText.hpp"
#include "Text/UTF8.hpp"

namespace {

using namespace tarvo;

constexpr int succeeded = 0;
constexpr int failed = 1;
constexpr int misused = 2;
constexpr int hostMissing = 3;

constexpr const char* usage =
    "usage: tarvo-mesh-reply THREAD [ANSWER]\n"
    "Answers a thread of the mesh that waits for this agent, which closes it. THREAD is its UUID; the "
    "answer\n"
    "comes from standard input when it is \"-\" or missing.\n";

int complain(std::string_view text, int status) {
    // Line by line: the words may be another program's.
    while (true) {
        const auto end = text.find('\n');
        std::fprintf(stderr, "tarvo-mesh-reply: %s\n", onOneLine(text.substr(0, end)).c_str());
        if (end == std::string_view::npos) return status;
        text.remove_prefix(end + 1);
    }
}

/// All of standard input without the line ends behind it; nothing when it cannot be read or is far beyond
/// what the host takes.
std::optional<std::string> standardInput() {
    constexpr std::size_t maxBytes = std::size_t{1} << 20;
    std::string text;
    std::array<char, 16384> chunk;
    while (text.size() <= maxBytes) {
        const auto count = ::read(STDIN_FILENO, chunk.data(), chunk.size());
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return std::nullopt;
        if (count == 0) {
            text.erase(text.find_last_not_of("\r\n") + 1);
            return text;
        }
        text.append(chunk.data(), static_cast<std::size_t>(count));
    }
    return std::nullopt;
}

int run(int argc, char** argv) {
    const std::string_view first = argc > 1 ? argv[1] : "";
    if (first == "--help" || first == "-h") {
        std::fputs(usage, stdout);
        return succeeded;
    }
    const auto threadID = UUID::parse(first);
    if (!threadID || argc > 3) {
        std::fputs(usage, stderr);
        return misused;
    }
    const auto agentHome = environmentValue("TARVO_AGENT_HOME");
    if (!agentHome)
        return complain("TARVO_AGENT_HOME is not set: answers are given in an agent's terminal session.",
                        misused);
    auto answer = argc == 3 ? std::optional<std::string>(argv[2]) : std::nullopt;
    if (!answer || *answer == "-") answer = standardInput();
    if (!answer) return complain("The answer could not be read from standard input, or is too long.", failed);
    const auto sent = MeshReply(*agentHome).send(*threadID, repaired(*answer));
    if (!sent) return complain(sent.error().message, sent.error().isHostMissing ? hostMissing : failed);
    std::printf("%s\n", onOneLine(*sent).c_str());
    return std::fflush(stdout) == 0 ? succeeded : failed;
}

}  // namespace

int main(int argc, char** argv) {
    std::signal(SIGPIPE, SIG_IGN);
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        return complain(error.what(), failed);
    }
}
