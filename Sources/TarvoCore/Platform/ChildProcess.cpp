#include "Platform/ChildProcess.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <system_error>
#include <utility>

#include "Platform/ExecutableSearch.hpp"

namespace tarvo {
namespace {

using SteadyClock = std::chrono::steady_clock;

bool holdsNul(std::string_view text) {
    return text.find('\0') != std::string_view::npos;
}

/// The descriptor under a number that is none of the three standard streams', which the child rearranges.
FileDescriptor aboveStandardStreams(FileDescriptor descriptor) {
    if (!descriptor.isOpen() || descriptor.number() > STDERR_FILENO) return descriptor;
    return FileDescriptor(::fcntl(descriptor.number(), F_DUPFD_CLOEXEC, STDERR_FILENO + 1));
}

struct Pipe {
    FileDescriptor readEnd;
    FileDescriptor writeEnd;
};

Result<Pipe, int> makePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return failure(errno);
    FileDescriptor first(ends[0]);
    FileDescriptor second(ends[1]);
    Pipe pipe{aboveStandardStreams(std::move(first)), aboveStandardStreams(std::move(second))};
    if (!pipe.readEnd.isOpen() || !pipe.writeEnd.isOpen()) return failure(EMFILE);
    return pipe;
}

class SpawnActions {
  public:
    SpawnActions() { ::posix_spawn_file_actions_init(&actions_); }
    ~SpawnActions() { ::posix_spawn_file_actions_destroy(&actions_); }
    SpawnActions(const SpawnActions&) = delete;
    SpawnActions& operator=(const SpawnActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

  private:
    posix_spawn_file_actions_t actions_{};
};

class SpawnAttributes {
  public:
    explicit SpawnAttributes(ChildGrouping grouping) {
        ::posix_spawnattr_init(&attributes_);
        sigset_t signals;
        ::sigemptyset(&signals);
        ::posix_spawnattr_setsigmask(&attributes_, &signals);
        ::sigaddset(&signals, SIGPIPE);
        ::posix_spawnattr_setsigdefault(&attributes_, &signals);
        int flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        if (grouping == ChildGrouping::ownGroup) flags |= POSIX_SPAWN_SETPGROUP;
        if (grouping == ChildGrouping::ownSession) flags |= POSIX_SPAWN_SETSID;
        ::posix_spawnattr_setflags(&attributes_, static_cast<short>(flags));
    }
    ~SpawnAttributes() { ::posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    const posix_spawnattr_t* get() const { return &attributes_; }

  private:
    posix_spawnattr_t attributes_{};
};

std::string_view searchPath(const ChildProcessRequest& request) {
    constexpr std::string_view prefix = "PATH=";
    if (request.environment) {
        for (const std::string& entry : *request.environment) {
            if (entry.compare(0, prefix.size(), prefix) == 0) {
                return std::string_view(entry).substr(prefix.size());
            }
        }
        return {};
    }
    const char* ours = std::getenv("PATH");
    return ours == nullptr ? std::string_view() : std::string_view(ours);
}

/// The path to run for a program's name.
Result<std::string, int> locate(const std::string& program, std::string_view directories) {
    if (program.empty()) return failure(ENOENT);
    if (program.find('/') != std::string::npos) return program;
    const auto found = findExecutable(program, directories);
    if (!found) return failure(found.error());
    return found->native();
}

std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    // The interface predates const; it does not write to them.
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

bool isWellFormed(const ChildProcessRequest& request) {
    const auto holds = [](const std::string& text) { return holdsNul(text); };
    const auto anyHolds = [&](const std::vector<std::string>& texts) {
        return std::any_of(texts.begin(), texts.end(), holds);
    };
    if (request.arguments.empty() || anyHolds(request.arguments)) return false;
    if (request.environment && anyHolds(*request.environment)) return false;
    const auto isPathHolding = [](const auto& path) { return path && holdsNul(path->native()); };
    return !isPathHolding(request.workingDirectory) && !isPathHolding(request.terminal);
}

}  // namespace

struct ChildProcess::State {
    pid_t pid = -1;
    bool leadsGroup = false;
    FileDescriptor end;
    std::array<FileDescriptor, 3> streams;

    std::mutex mutex;
    std::optional<ExitStatus> status;

    void signal(int number) {
        const std::lock_guard lock(mutex);
        if (!status) ::kill(leadsGroup ? -pid : pid, number);
    }

    std::optional<ExitStatus> reapIfEnded() {
        const std::lock_guard lock(mutex);
        if (status) return status;
        siginfo_t info{};
        int result = 0;
        do {
            result = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG);
        } while (result != 0 && errno == EINTR);
        if (result != 0) {
            // Someone else in this process reaped it, and how it ended is lost.
            status = ExitStatus{ExitStatus::Kind::exited, -1};
        } else if (info.si_pid == pid) {
            const bool exited = info.si_code == CLD_EXITED;
            status = ExitStatus{exited ? ExitStatus::Kind::exited : ExitStatus::Kind::killedBySignal,
                                info.si_status};
        }
        return status;
    }
};

std::string ChildProcessError::message() const {
    return "cannot start " + program + ": " + std::generic_category().message(code);
}

Result<ChildProcess, ChildProcessError> ChildProcess::start(const ChildProcessRequest& request) {
    const std::string program = request.arguments.empty() ? std::string() : request.arguments.front();
    const auto fail = [&](int code) { return failure(ChildProcessError{program, code}); };
    if (!isWellFormed(request)) return fail(EINVAL);
    const auto path = locate(program, searchPath(request));
    if (!path) return fail(path.error());

    auto state = std::make_unique<State>();
    state->leadsGroup = request.terminal || request.grouping != ChildGrouping::shared;
    SpawnActions actions;
    std::array<FileDescriptor, 3> theirEnds;
    if (request.terminal) {
        // The first terminal that a session's leader opens becomes the session's own.
        ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, request.terminal->c_str(), O_RDWR, 0);
        ::posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDOUT_FILENO);
        ::posix_spawn_file_actions_adddup2(actions.get(), STDIN_FILENO, STDERR_FILENO);
    }
    const ChildStream kinds[] = {request.standardInput, request.standardOutput, request.standardError};
    for (int stream = STDIN_FILENO; stream <= STDERR_FILENO && !request.terminal; ++stream) {
        const auto index = static_cast<std::size_t>(stream);
        const bool isInput = stream == STDIN_FILENO;
        switch (kinds[index]) {
            case ChildStream::inherit:
                break;
            case ChildStream::null:
                ::posix_spawn_file_actions_addopen(actions.get(), stream, "/dev/null",
                                                   isInput ? O_RDONLY : O_WRONLY, 0);
                break;
            case ChildStream::pipe: {
                auto pipe = makePipe();
                if (!pipe) return fail(pipe.error());
                theirEnds[index] = std::move(isInput ? pipe->readEnd : pipe->writeEnd);
                state->streams[index] = std::move(isInput ? pipe->writeEnd : pipe->readEnd);
                ::posix_spawn_file_actions_adddup2(actions.get(), theirEnds[index].number(), stream);
                break;
            }
        }
    }
    // Ours are all marked to close; a third party's may not be.
    ::posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1);
    if (request.workingDirectory) {
        ::posix_spawn_file_actions_addchdir_np(actions.get(), request.workingDirectory->c_str());
    }

    const SpawnAttributes attributes(request.terminal ? ChildGrouping::ownSession : request.grouping);
    const auto arguments = pointersTo(request.arguments);
    const auto environment = request.environment ? pointersTo(*request.environment) : std::vector<char*>();
    const int code = ::posix_spawn(&state->pid, path->c_str(), actions.get(), attributes.get(),
                                   arguments.data(), request.environment ? environment.data() : environ);
    if (code != 0) return fail(code);

    // Not reaped yet, so the number still means this process.
    state->end = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, state->pid, 0)));
    const int endCode = state->end.isOpen() ? 0 : errno;
    ChildProcess child(std::move(state));
    if (endCode == 0) return child;
    // Without a way to hear of its end, the process is given up; the destructor ends and reaps it.
    return fail(endCode);
}

ChildProcess::ChildProcess(std::unique_ptr<State> state) : state_(std::move(state)) {}
ChildProcess::ChildProcess(ChildProcess&&) noexcept = default;

ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept {
    // The process held so far ends with `given`.
    ChildProcess given(std::move(other));
    std::swap(state_, given.state_);
    return *this;
}

ChildProcess::~ChildProcess() {
    if (!state_) return;
    kill();
    while (!state_->reapIfEnded()) {
        siginfo_t info{};
        ::waitid(P_PID, static_cast<id_t>(state_->pid), &info, WEXITED | WNOWAIT);
    }
}

pid_t ChildProcess::pid() const {
    return state_->pid;
}

FileDescriptor& ChildProcess::standardInput() {
    return state_->streams[STDIN_FILENO];
}

FileDescriptor& ChildProcess::standardOutput() {
    return state_->streams[STDOUT_FILENO];
}

FileDescriptor& ChildProcess::standardError() {
    return state_->streams[STDERR_FILENO];
}

const FileDescriptor& ChildProcess::endDescriptor() const {
    return state_->end;
}

ExitStatus ChildProcess::wait() {
    while (true) {
        if (const auto status = waitFor(std::chrono::hours(1))) return *status;
    }
}

std::optional<ExitStatus> ChildProcess::waitFor(std::chrono::milliseconds timeout) {
    const auto start = SteadyClock::now();
    while (true) {
        if (const auto status = state_->reapIfEnded()) return status;
        const auto passed = std::chrono::floor<std::chrono::milliseconds>(SteadyClock::now() - start);
        if (passed >= timeout) return std::nullopt;
        pollfd end{state_->end.number(), POLLIN, 0};
        const auto left = std::min<std::int64_t>((timeout - passed).count(), INT_MAX);
        ::poll(&end, 1, static_cast<int>(left));
    }
}

void ChildProcess::terminate() {
    state_->signal(SIGTERM);
}

void ChildProcess::kill() {
    state_->signal(SIGKILL);
}

}  // namespace tarvo
