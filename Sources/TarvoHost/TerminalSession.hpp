#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "Platform/BoundedChannel.hpp"
#include "Platform/ChildProcess.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/ProcessTable.hpp"

namespace tarvo {

/// Some of what a terminal put out.
struct TerminalOutput {
    /// How many bytes the terminal had put out before these. More than the end of the last ones received:
    /// what lies between was dropped.
    std::uint64_t offset = 0;
    std::string bytes;
};

/// What one reader gets of a terminal, the scrollback first. Closed once the shell has ended.
using TerminalFeed = BoundedChannel<TerminalOutput>;

/// A shell in a pseudo-terminal of its own, drained all the time so that it never blocks on its output. Any
/// thread may call.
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
    /// Ends as `end` does.
    ~TerminalSession();

    [[nodiscard]] const ProcessIdentity& identity() const { return identity_; }
    [[nodiscard]] pid_t pid() const { return shell_.pid(); }
    /// True until the shell has ended.
    [[nodiscard]] bool isRunning();
    /// The newest output, at most twice `scrollbackBytes`.
    [[nodiscard]] std::string recentOutput();
    /// A reader of its own from now on; a slow one loses what is oldest and holds nobody up.
    [[nodiscard]] std::shared_ptr<TerminalFeed> subscribe();

    /// Types into the terminal. Waits while it takes nothing, because nothing in it reads, but not longer
    /// than `patience`; the error then tells how much was typed.
    Result<void, std::string> type(std::string_view text,
                                   std::chrono::milliseconds patience = typingPatience);
    /// Both from 1 to 10000; what runs in the terminal is told.
    Result<void, std::string> resize(int rows, int columns);
    /// Ends the shell with everything started in it, and the feeds.
    void end();

    static constexpr std::size_t scrollbackBytes = std::size_t{256} << 10;
    static constexpr std::chrono::milliseconds typingPatience{2000};
    /// How many pieces of output wait for one reader.
    static constexpr std::size_t feedLimit = 1024;

  private:
    class TypingTurn;

    TerminalSession(ChildProcess shell, FileDescriptor terminal, ProcessIdentity identity,
                    std::string marker);
    void drain();
    /// False when there will be no more output.
    bool readSome();
    void closeFeeds();

    ChildProcess shell_;
    FileDescriptor terminal_;
    FileDescriptor stop_;
    ProcessIdentity identity_;
    std::string marker_;
    std::mutex typing_;
    std::condition_variable typingEnded_;
    bool isTyping_ = false;
    std::mutex mutex_;
    std::string output_;
    std::uint64_t outputCount_ = 0;
    bool isFeedOver_ = false;
    std::vector<std::weak_ptr<TerminalFeed>> feeds_;
    std::once_flag ended_;
    std::thread drainer_;
};

}  // namespace tarvo
