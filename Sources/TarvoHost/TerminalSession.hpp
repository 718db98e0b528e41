#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "Platform/ChildProcess.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/ProcessTable.hpp"

namespace tarvo {

/// A shell in a pseudo-terminal of its own, drained all the time so that it never blocks on its output.
class TerminalSession {
  public:
    struct Request {
        std::filesystem::path shell;
        std::filesystem::path workingDirectory;
        std::vector<std::string> environment;
        /// An entry of the environment, "NAME=value", that no other session has: whatever escapes the
        /// terminal and its parent is known by it.
        std::string marker;
    };
    static Result<std::unique_ptr<TerminalSession>, std::string> start(Request request);
    /// Ends the shell with everything started in it.
    ~TerminalSession();

    [[nodiscard]] const ProcessIdentity& identity() const { return identity_; }
    [[nodiscard]] pid_t pid() const { return shell_.pid(); }
    /// True until the shell has ended.
    [[nodiscard]] bool isRunning();
    /// The newest output, at most `scrollbackBytes`.
    [[nodiscard]] std::string recentOutput();
    /// Types into the terminal.
    Result<void, std::string> type(std::string_view text);

    static constexpr std::size_t scrollbackBytes = std::size_t{256} << 10;

  private:
    TerminalSession(ChildProcess shell, FileDescriptor terminal, ProcessIdentity identity,
                    std::string marker);
    void drain();

    ChildProcess shell_;
    FileDescriptor terminal_;
    FileDescriptor stop_;
    ProcessIdentity identity_;
    std::string marker_;
    std::mutex mutex_;
    std::string output_;
    std::thread drainer_;
};

}  // namespace tarvo
