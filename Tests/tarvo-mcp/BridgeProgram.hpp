#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "MCP/TarvoPaths.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {

inline void writeCredentials(const std::filesystem::path& home, int port, const std::string& token,
                             const std::string& session = "s") {
    const auto file = TarvoPaths::mcpCredentialFile(home);
    const auto text = R"({"port":)" + std::to_string(port) + R"(,"token":")" + token + R"(","sessionID":")" +
                      session + "\"}";
    if (!createDirectories(file.parent_path()) || !writeFileAtomically(file, text, 0600))
        throw std::runtime_error("cannot write " + file.native());
}

/// The bridge as its client sees it: a child process that speaks over pipes.
class BridgeProgram {
  public:
    static constexpr std::chrono::seconds longTime{30};

    explicit BridgeProgram(std::vector<std::string> environment,
                           std::vector<std::string> command = {TARVO_MCP_PROGRAM})
        : process_(start(std::move(environment), std::move(command))) {}
    ~BridgeProgram() {
        if (process_.standardInput().isOpen()) end();
    }
    BridgeProgram(const BridgeProgram&) = delete;
    BridgeProgram& operator=(const BridgeProgram&) = delete;

    void say(std::string line) {
        line += '\n';
        for (std::string_view left = line; !left.empty();) {
            const auto count = ::write(process_.standardInput().number(), left.data(), left.size());
            if (count < 0) throw std::runtime_error("the bridge does not read");
            left.remove_prefix(static_cast<std::size_t>(count));
        }
    }
    /// The next line, or "(silence)".
    std::string hear() {
        while (heard_.find('\n') == std::string::npos) {
            if (!readSome(process_.standardOutput(), heard_)) return "(silence)";
        }
        const auto end = heard_.find('\n');
        const auto line = heard_.substr(0, end);
        heard_.erase(0, end + 1);
        return line;
    }
    std::string ask(std::string line) {
        say(std::move(line));
        return hear();
    }
    /// Closes its input and sees it end as it should: nothing more said, nothing on standard error, status
    /// zero.
    void end() {
        process_.standardInput().close();
        expectEnd();
    }
    /// Stops reading, as a client that died.
    void stopReading() { process_.standardOutput().close(); }
    void expectEnd(std::chrono::milliseconds within = longTime) {
        EXPECT_EQ(process_.waitFor(within), (ExitStatus{ExitStatus::Kind::exited, 0}));
        if (process_.standardOutput().isOpen()) readSome(process_.standardOutput(), heard_);
        EXPECT_EQ(heard_, "");
        std::string errors;
        readSome(process_.standardError(), errors);
        EXPECT_EQ(errors, "");
        process_.standardInput().close();
    }
    [[nodiscard]] long residentKB() const {
        const auto status = readFile("/proc/" + std::to_string(process_.pid()) + "/status", 65536);
        return std::strtol(status->c_str() + status->find("VmRSS:") + 6, nullptr, 10);
    }

  private:
    static ChildProcess start(std::vector<std::string> environment, std::vector<std::string> command) {
        auto process = ChildProcess::start({.arguments = std::move(command),
                                            .environment = std::move(environment),
                                            .standardInput = ChildStream::pipe,
                                            .standardOutput = ChildStream::pipe,
                                            .standardError = ChildStream::pipe});
        if (!process) throw std::runtime_error(process.error().message());
        return *std::move(process);
    }
    static bool readSome(const FileDescriptor& from, std::string& to) {
        pollfd watched{from.number(), POLLIN, 0};
        const auto wait = std::chrono::milliseconds(longTime).count();
        if (::poll(&watched, 1, static_cast<int>(wait)) != 1) return false;
        std::array<char, 65536> chunk;
        const auto count = ::read(from.number(), chunk.data(), chunk.size());
        if (count > 0) to.append(chunk.data(), static_cast<std::size_t>(count));
        return count > 0;
    }

    ChildProcess process_;
    std::string heard_;
};

}  // namespace tarvo
