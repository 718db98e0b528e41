#include "TarvoHost/AcceptanceRun.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "Platform/Files.hpp"
#include "Platform/RunProcess.hpp"
#include "Text/TerminalText.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

/// Read before it is shortened; what a command prints beyond it is dropped as it comes.
constexpr std::size_t maxReadBytes = std::size_t{8} << 20;

/// The last whole characters of a text within so many bytes.
std::string_view endOf(std::string_view text, std::size_t bytes) {
    if (text.size() <= bytes) return text;
    return text.substr(cutToBytes(text, text.size() - bytes + 3).size());
}

std::string shortened(const std::string& output) {
    constexpr auto kept = AcceptanceRun::keptFromBeginning + AcceptanceRun::keptFromEnd;
    auto text = repaired(output);
    if (text.size() <= kept) return text;
    const auto beginning = cutToBytes(text, AcceptanceRun::keptFromBeginning);
    const auto end = endOf(text, AcceptanceRun::keptFromEnd);
    return fmt::format("{}\n[{} bytes are left out here]\n{}", beginning,
                       text.size() - beginning.size() - end.size(), end);
}

/// Settings of the repository must not choose what is shown, nor a program that shows it.
const GitArguments showing{"--no-ext-diff", "--no-textconv", "--no-color"};

GitArguments joined(GitArguments arguments, const GitArguments& more) {
    arguments.insert(arguments.end(), more.begin(), more.end());
    return arguments;
}

/// The commit that the work began from: where it left the repository's main branch. `HEAD` itself where none
/// is known, or nothing was committed since.
std::string baseCommit(GitRunner& git, const std::filesystem::path& root) {
    // Not what the branch follows: that may be itself, where it was pushed to.
    for (const char* other : {"refs/remotes/origin/HEAD", "refs/heads/main", "refs/heads/master"}) {
        const auto base = git.run({"merge-base", "HEAD", other}, root);
        if (base && base->exitCode == 0 && !base->trimmedOutput().empty()) return base->trimmedOutput();
    }
    return "HEAD";
}

/// The names that git gave, each with a NUL behind it.
std::vector<std::string> splitNames(std::string_view listed) {
    std::vector<std::string> names;
    while (!listed.empty()) {
        const auto end = std::min(listed.find('\0'), listed.size());
        names.emplace_back(listed.substr(0, end));
        listed.remove_prefix(std::min(end + 1, listed.size()));
    }
    return names;
}

/// What new files hold, as changes to nothing, until that is more than will be shown. The index of the
/// repository is not touched. Large files are told by name, as binary ones are.
std::string contentsOfNewFiles(GitRunner& git, const std::filesystem::path& root,
                               const std::vector<std::string>& names, std::size_t room) {
    constexpr std::size_t maxFiles = 1'000;
    std::string shown;
    for (std::size_t i = 0; i < std::min(maxFiles, names.size()) && shown.size() < room; ++i) {
        // Another repository, or a link to somewhere.
        if (directoryExists(root / names[i])) continue;
        // Git ends with 1 when two files differ.
        const auto change =
            git.run(joined(joined({"-c", "core.bigFileThreshold=1m", "diff", "--no-index"}, showing),
                           {"--", "/dev/null", names[i]}),
                    root);
        if (!change) break;
        if (change->exitCode == 1) shown += change->standardOutput;
    }
    return shown;
}

std::int64_t inSeconds(std::chrono::milliseconds time) {
    return std::chrono::duration_cast<std::chrono::seconds>(time).count();
}

}  // namespace

std::string AcceptanceRun::diff(const std::filesystem::path& directory) const {
    const auto top = git_.run({"rev-parse", "--show-toplevel"}, directory);
    if (!top || top->exitCode != 0 || top->trimmedOutput().empty())
        return "(no diff: the directory is in no git repository)";
    const std::filesystem::path root = top->trimmedOutput();
    const auto head = git_.run({"rev-parse", "--verify", "--quiet", "HEAD"}, root);
    const bool hasCommit = head && head->exitCode == 0;
    std::string shown;
    if (hasCommit) {
        const auto changes =
            git_.runChecked(joined(joined({"diff"}, showing), {baseCommit(git_, root), "--"}), root);
        if (!changes) return fmt::format("(no diff: {})", repaired(trimmed(changes.error().message())));
        shown = changes->standardOutput;
    }
    GitArguments listing{"ls-files", "-z", "--others", "--exclude-standard"};
    if (!hasCommit) listing.emplace_back("--cached");
    const auto listed = git_.runChecked(listing, root);
    if (!listed) return fmt::format("(no diff: {})", repaired(trimmed(listed.error().message())));
    if (const auto names = splitNames(listed->standardOutput); !names.empty()) {
        if (!shown.empty()) shown += '\n';
        shown += "New files that are in no commit:\n";
        for (const auto& name : names) shown += onOneLine(name) + "\n";
        const auto room = maxDiffBytes - std::min(maxDiffBytes, shown.size());
        const auto contents = contentsOfNewFiles(git_, root, names, room);
        if (!contents.empty()) shown += "\n" + contents;
    }
    if (isBlank(shown)) return "(no diff: nothing differs from where the branch began)";
    auto text = repaired(trimmed(shown));
    if (text.size() > maxDiffBytes) {
        const auto kept = cutToBytes(text, maxDiffBytes).size();
        const auto dropped = text.size() - kept;
        text.resize(kept);
        text += fmt::format("\n[{} bytes are left out here]", dropped);
    }
    return text;
}

Result<AcceptanceRun::Outcome, std::string> AcceptanceRun::run(const Request& request) const {
    const auto& check = request.envelope.acceptanceCheck;
    if (isBlank(check.passFailCommand))
        return failure(std::string("The task names no command that decides whether it is done."));
    if (check.passFailCommand.find('\0') != std::string::npos)
        return failure(std::string("The task's command holds a NUL byte and cannot be run."));
    if (!directoryExists(request.directory))
        return failure(fmt::format("There is no directory {}.", request.directory.native()));
    // The inner shell gets the command to the letter; the outer one puts both its outputs into one, in the
    // order in which they are written.
    const auto ended = runProcess(
        {.arguments = {"/bin/sh", "-c", "exec /bin/sh -c \"$1\" 2>&1", "sh", check.passFailCommand},
         .workingDirectory = request.directory,
         .timeout = request.timeout,
         .maxStandardOutputBytes = maxReadBytes,
         .stopDescriptor = request.stopDescriptor});
    if (!ended) return failure(fmt::format("The command could not be run: {}.", ended.error().message()));

    Outcome outcome{.status = ended->status, .timedOut = ended->timedOut};
    auto& evidence = outcome.evidence;
    evidence.acceptancePassed = ended->status.isSuccess() && !ended->timedOut;
    evidence.passFailCommand = check.passFailCommand;
    evidence.passFailOutput = shortened(ended->standardOutput);
    if (ended->truncated) evidence.passFailOutput += "\n[it went on; the rest was not read]";
    if (ended->timedOut) {
        evidence.passFailOutput += fmt::format("\n[ended after {} seconds]", inSeconds(request.timeout));
    } else {
        // As a shell tells a signal.
        const bool exited = ended->status.kind == ExitStatus::Kind::exited;
        evidence.passFailExitStatus = exited ? ended->status.number : 128 + ended->status.number;
    }
    evidence.endToEndVerification = check.endToEndVerification;
    if (request.verifier != nullptr && evidence.acceptancePassed) {
        const auto verdict = request.verifier->verify(FreshContextVerifierRequestBuilder::build(
            diff(request.directory), request.envelope.artifacts, check, ""));
        if (verdict) {
            evidence.verifierPassed = verdict->passed;
            evidence.verifierOutput = verdict->output;
        } else {
            evidence.verifierOutput = verdict.error();
            outcome.verifierTrouble = verdict.error();
        }
    }
    evidence.recordedAt = {clock_.now()};
    return outcome;
}

}  // namespace tarvo
