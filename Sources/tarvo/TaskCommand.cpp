#include "TaskCommand.hpp"

#include <fmt/format.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <memory>
#include <utility>

#include "Commands.hpp"
#include "Confirmation.hpp"
#include "EndingSignals.hpp"
#include "JSON/JSONMembers.hpp"
#include "JSON/JSONNumbers.hpp"
#include "Mesh/AcceptanceGate.hpp"
#include "OperatorClient.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "Platform/StandardPath.hpp"
#include "Printing.hpp"
#include "TarvoHost/AcceptanceRun.hpp"
#include "TarvoHost/ProviderReviewer.hpp"
#include "Text/WhiteSpace.hpp"
#include "Worktrees/ProcessGitRunner.hpp"

namespace tarvo {

/// What `tarvo task verify --json` tells.
struct TaskVerification {
    bool accepted = false;
    std::string decision{};
    std::string reason{};
    std::string directory{};
    std::string state{};
    TaskEnvelope::Evidence evidence{};
    std::string verifierTrouble{};
};
template <>
inline constexpr auto wire<TaskVerification> = record(
    required("accepted", &TaskVerification::accepted), required("decision", &TaskVerification::decision),
    absentWhenEmpty("reason", &TaskVerification::reason), required("directory", &TaskVerification::directory),
    required("state", &TaskVerification::state), required("evidence", &TaskVerification::evidence),
    absentWhenEmpty("verifierTrouble", &TaskVerification::verifierTrouble));

namespace commands {
namespace {

using Path = std::filesystem::path;
using printing::plain;

struct VerifyOptions {
    std::string task;
    Path directory;
    std::int64_t timeoutSeconds = 0;
    std::string reviewer;
    std::string reviewerCommand;
    bool json = false;
    bool assumesYes = false;
};

/// An empty directory for a reviewer, gone at the end.
class EmptyDirectory {
  public:
    static Result<EmptyDirectory, std::string> make() {
        auto name = (std::filesystem::temp_directory_path() / "tarvo-review-XXXXXX").native();
        if (::mkdtemp(name.data()) == nullptr)
            return failure("No directory for the reviewer could be made in " +
                           std::filesystem::temp_directory_path().native() + ".");
        return EmptyDirectory(name);
    }
    EmptyDirectory(EmptyDirectory&& other) noexcept : path_(std::exchange(other.path_, {})) {}
    EmptyDirectory& operator=(EmptyDirectory&&) = delete;
    ~EmptyDirectory() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const Path& path() const { return path_; }

  private:
    explicit EmptyDirectory(Path path) : path_(std::move(path)) {}

    Path path_;
};

/// A task in a file, with whatever else stands in it.
class TaskFile {
  public:
    /// The error is a sentence; the file is as it was.
    static Result<TaskFile, std::string> open(const std::string& named) {
        const auto path = resolvedPath(named);
        auto text = readFile(path, maxBytes);
        if (!text) return failure("The task cannot be read: " + text.error().message() + ".");
        const auto refuse = [&](const std::string& why) {
            return failure(fmt::format("{} holds no task that can be verified: {}", path.native(), why));
        };
        auto members = JSONMembers::parse(*text);
        if (!members) return refuse("it is not a JSON object.");
        auto envelope = decodeJSON<TaskEnvelope>(*text);
        if (!envelope) return refuse(envelope.error().message() + ".");
        if (const auto valid = envelope->validated(); !valid) return refuse(valid.error().message());
        return TaskFile(path, *std::move(text), *std::move(members), *std::move(envelope));
    }

    [[nodiscard]] const TaskEnvelope& envelope() const { return envelope_; }
    [[nodiscard]] const Path& path() const { return path_; }

    /// Writes what the envelope has become. What the envelope does not know stays as it stands, and a file
    /// that was changed meanwhile is left alone.
    Result<void, std::string> write(const TaskEnvelope& later) {
        const auto now = readFile(path_, maxBytes);
        if (!now || *now != text_)
            return failure(
                fmt::format("{} was changed while the command ran, and was left as it is.", path_.native()));
        struct stat status {};
        const auto mode = ::stat(path_.c_str(), &status) == 0 ? status.st_mode & 07777 : mode_t{0644};
        members_.set("state", encodeJSON(later.state));
        members_.eraseKeysIf(
            [&](std::string_view key) { return key == "stateDetail" && !later.stateDetail; });
        if (later.evidence) members_.set("evidence", encodeJSON(*later.evidence));
        const auto written = writeFileAtomically(path_, pretty(members_.text()), mode);
        if (!written) return failure("The task was not written: " + written.error().message() + ".");
        return {};
    }

  private:
    static constexpr std::size_t maxBytes = std::size_t{16} << 20;

    TaskFile(Path path, std::string text, JSONMembers members, TaskEnvelope envelope)
        : path_(std::move(path)),
          text_(std::move(text)),
          members_(std::move(members)),
          envelope_(std::move(envelope)) {}

    /// With line ends, where that changes no number.
    static std::string pretty(std::string json) {
        if (numbersSurvive(json)) {
            if (const auto value = JSONValue::parse(json)) json = encodeJSON(*value, {.pretty = true});
        }
        return json + "\n";
    }

    Path path_;
    std::string text_;
    JSONMembers members_;
    TaskEnvelope envelope_;
};

/// What a gate's decision is called.
MeshJudgement judgementOf(const AcceptanceGate::Decision& decision) {
    using Word = MeshJudgement::Decision;
    return std::visit(overloaded{[](const AcceptanceGate::Accept&) { return MeshJudgement{Word::accepted}; },
                                 [](const AcceptanceGate::Block& block) {
                                     return MeshJudgement{Word::blocked, block.reason};
                                 },
                                 [](const AcceptanceGate::Escalate& escalate) {
                                     return MeshJudgement{Word::escalated, escalate.reason};
                                 }},
                      decision);
}

/// The line that tells how the command ended.
std::string endingOf(const AcceptanceRun::Outcome& outcome) {
    if (outcome.timedOut) return "its time was over, and it was ended";
    return outcome.status.kind == ExitStatus::Kind::exited
               ? fmt::format("exit status {}", outcome.status.number)
               : fmt::format("ended by signal {}", outcome.status.number);
}

std::string verdictOf(const AcceptanceRun::Outcome& outcome) {
    if (outcome.verifierTrouble) return "none: " + *outcome.verifierTrouble;
    if (!outcome.evidence.verifierPassed) {
        return outcome.evidence.acceptancePassed ? "none: no reviewer was asked (--reviewer PROVIDER)"
                                                 : "none: a reviewer is asked only once the command succeeds";
    }
    return *outcome.evidence.verifierPassed ? "pass" : "fail";
}

/// Every line set in, so that none of it can be taken for a line of ours.
std::string setIn(std::string_view text) {
    constexpr std::string_view margin = "    ";
    std::string shown(margin);
    for (const char c : text) {
        shown += c;
        if (c == '\n') shown += margin;
    }
    return shown;
}

/// Runs the command of an envelope, after a person said that it may run, and has it reviewed.
Result<AcceptanceRun::Outcome, int> runFor(const TaskEnvelope& envelope, const Path& directory,
                                           const VerifyOptions& options) {
    const auto trouble = [](const std::string& words) {
        printing::error(words);
        return failure(int{failed});
    };
    // The command is an agent's words, and is seen before it runs.
    const auto announced = fmt::format("The task's command, to be run in {}:\n{}", directory.native(),
                                       setIn(envelope.acceptanceCheck.passFailCommand));
    options.json ? printing::error(announced) : printing::lines(announced);
    if (!isConfirmed("Run it?", options.assumesYes)) return failure(int{failed});

    // The command runs in a session of its own, where an interrupt of ours does not reach it.
    const auto ending = blockEndingSignals();
    const FileDescriptor stop(::signalfd(-1, &ending, SFD_CLOEXEC | SFD_NONBLOCK));
    std::optional<EmptyDirectory> place;
    std::unique_ptr<ProviderReviewer> reviewer;
    if (!options.reviewer.empty() || !options.reviewerCommand.empty()) {
        auto made = EmptyDirectory::make();
        if (!made) return trouble(made.error());
        place.emplace(*std::move(made));
        auto command = ProviderReviewer::command(options.reviewer);
        if (!options.reviewerCommand.empty()) command = {{"/bin/sh", "-c", options.reviewerCommand}};
        reviewer =
            std::make_unique<ProviderReviewer>(ProviderReviewer::Options{.providerID = options.reviewer,
                                                                         .command = *std::move(command),
                                                                         .directory = place->path(),
                                                                         .stopDescriptor = stop.number()});
    }
    ProcessGitRunner git;
    const SystemClock clock;
    AcceptanceRun::Request request{envelope, directory};
    if (options.timeoutSeconds > 0) request.timeout = std::chrono::seconds(options.timeoutSeconds);
    request.verifier = reviewer.get();
    request.stopDescriptor = stop.number();
    auto outcome = AcceptanceRun(git, clock).run(request);
    signalfd_siginfo signal{};
    if (::read(stop.number(), &signal, sizeof signal) == sizeof signal) {
        printing::error("Interrupted: what ran was ended, and nothing was recorded.");
        return failure(128 + static_cast<int>(signal.ssi_signo));
    }
    if (!outcome) return trouble(outcome.error());
    return *std::move(outcome);
}

/// What came of it, the task's state included, which the judgement's record tells.
int tell(const AcceptanceRun::Outcome& outcome, const MeshJudgement& judgement, const Path& directory,
         const VerifyOptions& options) {
    const bool isAccepted = judgement.decision == MeshJudgement::Decision::accepted;
    const auto word = std::string(wireWord(judgement.decision));
    const auto state = std::string(wireWord(judgement.record.envelope.state));
    if (options.json) {
        printing::line(
            encodeJSON(TaskVerification{isAccepted, word, judgement.reason, directory.native(), state,
                                        outcome.evidence, outcome.verifierTrouble.value_or("")},
                       {.pretty = true}));
        return isAccepted ? succeeded : failed;
    }
    const auto tellText = [](std::string_view text) {
        if (const auto shown = trimmed(text); !shown.empty()) printing::lines(shown);
    };
    tellText(outcome.evidence.passFailOutput);
    printing::line(plain("command:  " + endingOf(outcome)));
    printing::line(plain("reviewer: " + verdictOf(outcome)));
    if (outcome.evidence.verifierPassed) tellText(outcome.evidence.verifierOutput.value_or(""));
    printing::line(plain("decision: " + word));
    if (!judgement.reason.empty()) printing::line(plain(judgement.reason));
    printing::line(plain("state:    " + state));
    return isAccepted ? succeeded : failed;
}

/// The envelope as the decision leaves it.
TaskEnvelope judged(const TaskEnvelope& envelope, const TaskEnvelope::Evidence& evidence,
                    const AcceptanceGate::Decision& decision) {
    auto recorded = envelope.recording(evidence, envelope.artifacts);
    if (!std::holds_alternative<AcceptanceGate::Accept>(decision)) return recorded;
    return recorded.finalized(A2ATaskState::completed, std::nullopt, envelope.artifacts, evidence)
        .value_or(recorded);
}

int verifyFile(const VerifyOptions& options) {
    auto file = TaskFile::open(options.task);
    if (!file) {
        printing::error(file.error());
        return failed;
    }
    const auto& envelope = file->envelope();
    if (isTerminal(envelope.state)) {
        printing::error(fmt::format("The task in {} is over ({}); nothing was run.", file->path().native(),
                                    wireWord(envelope.state)));
        return failed;
    }
    const auto directory =
        options.directory.empty() ? std::filesystem::current_path() : resolvedPath(options.directory);
    const auto outcome = runFor(envelope, directory, options);
    if (!outcome) return outcome.error();
    const auto decision = AcceptanceGate().evaluate(envelope, outcome->evidence);
    auto judgement = judgementOf(decision);
    judgement.record.envelope = judged(envelope, outcome->evidence, decision);
    if (const auto written = file->write(judgement.record.envelope); !written) {
        printing::error(written.error());
        return failed;
    }
    return tell(*outcome, judgement, directory, options);
}

/// The host holds the task, records the evidence and judges it.
int verifyAtHost(const HostPaths& paths, const UUID& id, const VerifyOptions& options) {
    const OperatorClient host(paths);
    const auto listing = host.ask<MeshTaskListing>({.operation = "mesh.task", .id = id.text()});
    if (!listing) return printing::report(listing.error());
    const auto& envelope = listing->envelope;
    if (isTerminal(envelope.state)) {
        printing::error(
            fmt::format("The task {} is over ({}); nothing was run.", id.text(), wireWord(envelope.state)));
        return failed;
    }
    if (options.directory.empty() && listing->workingDirectory.empty()) {
        printing::error("The host knows no directory of the task's worker. Name one with --directory.");
        return failed;
    }
    const auto directory =
        resolvedPath(options.directory.empty() ? Path(listing->workingDirectory) : options.directory);
    const auto outcome = runFor(envelope, directory, options);
    if (!outcome) return outcome.error();
    const auto judgement = host.ask<MeshJudgement>(
        {.operation = "mesh.judge", .id = id.text(), .text = encodeJSON(outcome->evidence)});
    if (!judgement) return printing::report(judgement.error());
    return tell(*outcome, *judgement, directory, options);
}

int verify(const HostPaths& paths, const VerifyOptions& options) {
    // A file that happens to be called like a task does not stand for it.
    const auto id = UUID::parse(options.task);
    return id ? verifyAtHost(paths, *id, options) : verifyFile(options);
}

}  // namespace

void addTaskCommands(CLI::App& app, std::function<int(const HostPaths&)>& action) {
    auto* task = app.add_subcommand("task", "Delegated tasks");
    task->require_subcommand(1);
    auto options = std::make_shared<VerifyOptions>();
    auto* verifying =
        task->add_subcommand("verify", "Run what proves a task's success, have it reviewed, and judge it");
    verifying
        ->add_option("TASK", options->task, "The id of a running host's task, or a file with its envelope")
        ->required();
    verifying
        ->add_option("--directory", options->directory,
                     "Where its command runs; by default where its worker is, of a file here")
        ->check(CLI::ExistingDirectory);
    verifying
        ->add_option("--timeout", options->timeoutSeconds,
                     "How long the command may take, in seconds; by default ten minutes")
        ->check(CLI::Range(std::int64_t{1}, std::int64_t{7 * 24 * 3600}));
    auto* reviewer = verifying->add_option("--reviewer", options->reviewer,
                                           "The provider whose program reviews the end state");
    reviewer->check(CLI::IsMember(ProviderReviewer::providerIDs()));
    verifying
        ->add_option("--reviewer-command", options->reviewerCommand,
                     "A command of yours that does: it reads the request from its standard input, and its "
                     "first words are VERDICT: PASS or VERDICT: FAIL")
        ->excludes(reviewer);
    verifying->add_flag("--json", options->json, "One JSON object");
    verifying->add_flag("--yes", options->assumesYes, "Run the command without asking");
    verifying->callback([&action, options] {
        action = [options](const HostPaths& paths) { return verify(paths, *options); };
    });
}

}  // namespace commands
}  // namespace tarvo
