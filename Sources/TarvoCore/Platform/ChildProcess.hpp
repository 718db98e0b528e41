#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// What one of the three standard streams of a new process is tied to.
enum class ChildStream { null, inherit, pipe };

/// Whom a new process shares signals with.
enum class ChildGrouping {
    shared,      ///< Our own process group: a Ctrl-C in the terminal reaches it too.
    ownGroup,    ///< A process group of its own, so that it can be ended with all that it started.
    ownSession,  ///< A session of its own as well, without our terminal.
};

struct ChildProcessRequest {
    /// The program and its arguments. A name without a slash is looked up in the `PATH` of `environment`, or
    /// of our own; a relative path with one counts from `workingDirectory`.
    std::vector<std::string> arguments{};
    /// "NAME=value" each, in place of our whole environment; absent: ours.
    std::optional<std::vector<std::string>> environment{};
    std::optional<std::filesystem::path> workingDirectory{};
    ChildStream standardInput = ChildStream::null;
    ChildStream standardOutput = ChildStream::null;
    ChildStream standardError = ChildStream::null;
    /// A terminal device (the user's side of a pseudo-terminal) that becomes all three standard streams, and
    /// the controlling terminal of the new session, which it implies.
    std::optional<std::filesystem::path> terminal{};
    ChildGrouping grouping = ChildGrouping::ownGroup;
};

/// Why a program did not start. `code` is the system's error number: of finding it, of its working directory,
/// or of running it.
struct ChildProcessError {
    std::string program;
    int code = 0;

    /// One line for a person: "cannot start nosuch: No such file or directory".
    [[nodiscard]] std::string message() const;

    bool operator==(const ChildProcessError&) const = default;
};

/// How a process ended.
struct ExitStatus {
    enum class Kind { exited, killedBySignal };
    Kind kind = Kind::exited;
    /// The exit code or the signal's number.
    int number = 0;

    [[nodiscard]] bool isSuccess() const { return kind == Kind::exited && number == 0; }
    bool operator==(const ExitStatus&) const = default;
};

/// A program that we started. It inherits no descriptor but the three streams, no blocked signal and no
/// ignored SIGPIPE. Waiting and signalling may be called from several threads; the object itself is moved and
/// destroyed by one. A process still running at the end of its life is killed with its group, and always
/// reaped.
class ChildProcess {
  public:
    [[nodiscard]] static Result<ChildProcess, ChildProcessError> start(const ChildProcessRequest& request);
    ~ChildProcess();
    ChildProcess(ChildProcess&&) noexcept;
    ChildProcess& operator=(ChildProcess&&) noexcept;

    [[nodiscard]] pid_t pid() const;

    /// Our ends of the streams asked for as pipes; not open for the others.
    [[nodiscard]] FileDescriptor& standardInput();
    [[nodiscard]] FileDescriptor& standardOutput();
    [[nodiscard]] FileDescriptor& standardError();
    /// Turns readable for poll once the process has ended, whether or not it was waited for.
    [[nodiscard]] const FileDescriptor& endDescriptor() const;

    ExitStatus wait();
    /// Nothing when it still ran after so long; zero only looks.
    std::optional<ExitStatus> waitFor(std::chrono::milliseconds timeout);

    // These reach the whole group unless it is shared with ours. Once the process was waited for to its end
    // they do nothing: its number may be someone else's by then.
    void terminate();  ///< SIGTERM: asks for an end.
    void kill();       ///< SIGKILL: ends it.

  private:
    struct State;
    explicit ChildProcess(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
};

}  // namespace tarvo
