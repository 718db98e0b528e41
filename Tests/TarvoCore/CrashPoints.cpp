#include "CrashPoints.hpp"

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace tarvo {
namespace {

#if defined(__x86_64__)

constexpr std::array writingCalls{SYS_write, SYS_pwrite64, SYS_writev, SYS_pwritev, SYS_pwritev2};
constexpr std::array changingCalls{SYS_ftruncate, SYS_truncate, SYS_rename,  SYS_renameat, SYS_renameat2,
                                   SYS_unlink,    SYS_unlinkat, SYS_rmdir,   SYS_mkdir,    SYS_mkdirat,
                                   SYS_link,      SYS_linkat,   SYS_symlink, SYS_symlinkat};
/// The calls that make a file only with O_CREAT, and which of their arguments holds it.
constexpr std::array<std::pair<long, unsigned>, 2> openingCalls{{{SYS_open, 1}, {SYS_openat, 2}}};

std::vector<sock_filter> filterForTracing() {
    const auto load = [](std::size_t offset) {
        return sock_filter{BPF_LD | BPF_W | BPF_ABS, 0, 0, static_cast<unsigned>(offset)};
    };
    const auto give = [](unsigned verdict) { return sock_filter{BPF_RET | BPF_K, 0, 0, verdict}; };
    const auto skipUnless = [](int test, unsigned value, unsigned char steps) {
        return sock_filter{static_cast<unsigned short>(BPF_JMP | test | BPF_K), 0, steps, value};
    };
    std::vector<sock_filter> filter{load(offsetof(seccomp_data, nr))};
    const auto trace = [&](long call) {
        filter.insert(filter.end(),
                      {skipUnless(BPF_JEQ, static_cast<unsigned>(call), 1), give(SECCOMP_RET_TRACE)});
    };
    for (const auto call : writingCalls) trace(call);
    for (const auto call : changingCalls) trace(call);
    for (const auto& [call, flags] : openingCalls) {
        const auto argument = offsetof(seccomp_data, args) + flags * sizeof(std::uint64_t);
        filter.insert(filter.end(),
                      {skipUnless(BPF_JEQ, static_cast<unsigned>(call), 4), load(argument),
                       skipUnless(BPF_JSET, O_CREAT, 1), give(SECCOMP_RET_TRACE), give(SECCOMP_RET_ALLOW)});
    }
    filter.push_back(give(SECCOMP_RET_ALLOW));
    return filter;
}

/// Becomes a process that stops for its parent before each call that may change a file.
bool beTraced() {
    auto filter = filterForTracing();
    const sock_fprog program{static_cast<unsigned short>(filter.size()), filter.data()};
    return ::setpgid(0, 0) == 0 && ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 &&
           ::raise(SIGSTOP) == 0 && ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

bool changesAFile(pid_t thread, const user_regs_struct& registers) {
    const auto call = static_cast<long>(registers.orig_rax);
    bool writes = false;
    for (const auto writing : writingCalls) writes = writes || call == writing;
    if (!writes) return true;
    const auto link =
        "/proc/" + std::to_string(thread) + "/fd/" + std::to_string(static_cast<int>(registers.rdi));
    std::error_code failed;
    const auto target = std::filesystem::read_symlink(link, failed).native();
    return !failed && target.starts_with("/") && !target.starts_with("/dev/");
}

/// The call that the thread stands before is not made; it gives the code's error.
void refuseCall(pid_t thread, user_regs_struct registers, int code) {
    registers.orig_rax = ~0ULL;
    registers.rax = static_cast<unsigned long long>(-static_cast<long long>(code));
    ::ptrace(PTRACE_SETREGS, thread, nullptr, &registers);
}

/// Lets the child, stopped by itself, run to its end, and all threads it starts with it.
FaultyRun trace(pid_t child, FileFault fault, std::size_t number) {
    constexpr long options = PTRACE_O_TRACESECCOMP | PTRACE_O_TRACECLONE | PTRACE_O_EXITKILL;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFSTOPPED(status) ||
        ::ptrace(PTRACE_SETOPTIONS, child, nullptr, options) != 0 ||
        ::ptrace(PTRACE_CONT, child, nullptr, nullptr) != 0) {
        throw std::runtime_error("cannot trace a child");
    }
    FaultyRun run;
    std::size_t calls = 0;
    while (true) {
        const auto thread = ::waitpid(-child, &status, __WALL);
        if (thread < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("lost a traced child");
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (thread != child) continue;
            run.held = WIFEXITED(status) && WEXITSTATUS(status) == 0;
            return run;
        }
        const auto event = status >> 8;
        const auto stoppedFor = event >> 8;
        if (stoppedFor == PTRACE_EVENT_SECCOMP) {
            user_regs_struct registers{};
            ::ptrace(PTRACE_GETREGS, thread, nullptr, &registers);
            if (changesAFile(thread, registers) && ++calls == number) {
                run.reached = true;
                if (fault == FileFault::kill) {
                    ::kill(child, SIGKILL);
                    continue;
                }
                refuseCall(thread, registers, ENOSPC);
            }
        }
        // A stop is the tracer's business when it is an event or a thread's first; else it is a signal.
        const int signal = WSTOPSIG(status);
        const bool passOn = stoppedFor == 0 && signal != SIGTRAP && signal != SIGSTOP;
        ::ptrace(PTRACE_CONT, thread, nullptr, passOn ? signal : 0);
    }
}

#endif

}  // namespace

FaultyRun runWithFault([[maybe_unused]] FileFault fault, [[maybe_unused]] std::size_t number,
                       [[maybe_unused]] const std::function<bool()>& body) {
#if defined(__x86_64__)
    const pid_t child = ::fork();
    if (child == 0) ::_exit(beTraced() && body() ? 0 : 1);
    if (child < 0) throw std::runtime_error("cannot fork");
    return trace(child, fault, number);
#else
    throw std::logic_error("crash points are not taken here");
#endif
}

}  // namespace tarvo
