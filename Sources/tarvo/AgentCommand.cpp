#include <fmt/format.h>

#include <memory>

#include "AgentCommands.hpp"
#include "Commands.hpp"
#include "Confirmation.hpp"
#include "Platform/Environment.hpp"
#include "Printing.hpp"
#include "TarvoHost/AgentNames.hpp"
#include "TarvoHost/AgentSurvey.hpp"
#include "TarvoHost/HostLock.hpp"
#include "TarvoHost/OperatorAgents.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;
using Lines = Result<OperatorLines, OperatorFailure>;

/// The operation on the files of a stopped host, which cannot start meanwhile.
Lines runOnFiles(const HostPaths& paths, const OperatorRequest& request) {
    const auto refuse = [](const std::string& words) { return failure(OperatorFailure{false, words}); };
    // A host refuses it from there, too; a session's processes may outlive one that was killed.
    if (environmentValue("TARVO_SESSION_ID") && request.operation != "agent.removal")
        return refuse(
            "Decisions are a person's: they are not taken from inside an agent's terminal session. Use a "
            "terminal of your own.");
    // A start would set damage aside; a command leaves it as it is.
    if (const auto trouble = AgentSurvey::of(paths).trouble())
        return refuse(*trouble + " Nothing was changed.");
    if (auto made = createDirectories(paths.state(), 0700); !made) return refuse(made.error().message());
    const auto lock = HostLock::takeForWork(paths.lock());
    if (!lock) return refuse(lock.error());
    const SystemClock clock;
    HostNotices notices;
    const auto directory = AgentDirectory::open(paths, clock, notices, RosterKeeper::FirstAgent::none);
    if (!directory) return refuse(directory.error());
    const auto providers = ProviderShelf::open(paths, clock, notices);
    if (!providers) return refuse(providers.error());
    for (const auto& notice : notices) printing::error(notice);
    auto done = OperatorAgents(**directory, **providers, clock, {}).run(request);
    if (!done) return refuse(done.error());
    return *std::move(done);
}

/// On the running host, and without one on the files.
Lines run(const HostPaths& paths, const OperatorRequest& request) {
    auto done = OperatorClient(paths).ask<OperatorLines>(request);
    if (done || !done.error().isHostMissing) return done;
    return runOnFiles(paths, request);
}

/// The agents as their files are, or nothing once it is told why not.
std::optional<AgentSurvey> survey(const HostPaths& paths) {
    auto found = AgentSurvey::of(paths);
    const auto trouble = found.trouble();
    if (!trouble) return found;
    printing::error(*trouble);
    return std::nullopt;
}

int listAgents(const HostPaths& paths, bool json) {
    const auto found = survey(paths);
    if (!found) return failed;
    const auto agents = found->listings();
    if (json) {
        printing::line(encodeJSON(agents, {.pretty = true}));
        return succeeded;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& agent : agents) {
        rows.push_back({plain(agent.name), std::string(label(agent.autonomyMode)), agent.id.text(),
                        agent.home.empty() ? "none (tarvo agent doctor)" : plain(agent.home)});
    }
    printing::table({"NAME", "MODE", "ID", "HOME"}, rows, "There are no agents.");
    return succeeded;
}

void print(const AgentDetail& detail) {
    const auto& agent = detail.agent;
    const auto row = [](std::string_view what, std::string_view value) {
        if (!value.empty()) printing::line(fmt::format("  {:<12}  {}", what, plain(value)));
    };
    printing::line(fmt::format("{}  {}", plain(agent.name), agent.id.text()));
    row("mode", label(agent.autonomyMode));
    row("workspace", detail.workspace    ? *detail.workspace
                     : agent.workspaceID ? agent.workspaceID->text() + ", which does not exist"
                                         : "pinned to none");
    row("provider", agent.defaultProviderID.value_or("none"));
    row("directory", agent.defaultWorkingDirectory.value_or("the default"));
    row("role", agent.persona.role);
    row("focus", agent.persona.focus);
    row("style", agent.persona.style);
    row("tools", agent.persona.tools);
    row("color", agent.colorHex.value_or(""));
    row("tags", fmt::format("{}", fmt::join(agent.contextTags, ", ")));
    row("created", fmt::format("{} by {}", iso8601Seconds(agent.createdAt.milliseconds()),
                               detail.createdBy ? "the agent " + *detail.createdBy : "a person"));
    row("home", detail.home ? *detail.home : "none: it " + detail.homeTrouble);
    const auto& usage = detail.usage;
    row("size", fmt::format("{} bytes: memory {}, imported {}, files {}, other {}", usage.totalBytes(),
                            usage.memoryBytes, usage.importedBytes, usage.filesBytes, usage.otherBytes));
    row("tools off", fmt::format("{}", fmt::join(detail.disabledTools, ", ")));
}

int showAgent(const HostPaths& paths, const std::string& named, bool json) {
    const auto found = survey(paths);
    if (!found) return failed;
    const auto agent = AgentNames::find(found->agents(), named);
    if (!agent) {
        printing::error(agent.error() + " tarvo agent list shows those that there are.");
        return failed;
    }
    const auto detail = found->detail(*agent);
    if (json) {
        printing::line(encodeJSON(detail, {.pretty = true}));
    } else {
        print(detail);
    }
    return succeeded;
}

int diagnoseAgents(const HostPaths& paths, bool json) {
    const auto found = AgentSurvey::of(paths);
    const auto findings = found.findings();
    bool isSound = true;
    for (const auto& finding : findings) {
        isSound = isSound && !finding.isProblem;
        if (json) continue;
        printing::line(fmt::format("{} {}", finding.isProblem ? "!" : "-", plain(finding.problem)));
        printing::line("    " + plain(finding.remedy));
    }
    if (json) printing::line(encodeJSON(findings, {.pretty = true}));
    if (!json && isSound)
        printing::line(fmt::format("{} agent(s): nothing is wrong.", found.agents().size()));
    return isSound ? succeeded : failed;
}

int removeAgent(const HostPaths& paths, const std::string& named, bool assumesYes) {
    const auto plan = run(paths, {.operation = "agent.removal", .agent = named});
    if (!plan) return printing::report(plan.error());
    for (const auto& line : plan->lines) printing::line(plain(line));
    if (!isConfirmed("Remove it?", assumesYes)) return failed;
    return printing::report(run(paths, {.operation = "agent.remove", .agent = named}));
}

/// What the options of `new` and `set` say.
struct ChangeOptions {
    std::string agent;
    AgentChange change;
    std::string mode;
    std::string tags;
    CLI::Option* hasTags = nullptr;

    [[nodiscard]] AgentChange chosen() const {
        auto all = change;
        all.mode = fromWireWord<AgentAutonomyMode>(mode);
        if (hasTags->count() == 0) return all;
        all.tags.emplace();
        for (const auto& tag : CLI::detail::split(tags, ',')) {
            if (!CLI::detail::trim_copy(tag).empty()) all.tags->push_back(CLI::detail::trim_copy(tag));
        }
        return all;
    }
};

void addChangeOptions(CLI::App& command, ChangeOptions& options) {
    auto& change = options.change;
    command.add_option("--workspace", change.workspace, "Pin it to a workspace, by name or id; \"\" to none");
    command.add_option("--provider", change.providerID,
                       "The program it is launched as, by id; \"\" for none");
    command.add_option("--mode", options.mode, "auto, approval, plan or plan_collect")
        ->check(CLI::IsMember({"auto", "approval", "plan", "plan_collect"}));
    command.add_option("--directory", change.workingDirectory, "Where its sessions start");
    command.add_option("--role", change.role, "Its role, for other agents to read");
    command.add_option("--focus", change.focus, "What its work is about");
    command.add_option("--style", change.style, "How its answers read");
    command.add_option("--tools", change.tools, "What it is at home with, in words");
    command.add_option("--color", change.color, "Such as \"#4F46E5\"");
    options.hasTags = command.add_option("--tags", options.tags, "Separated by commas; \"\" for none");
}

void addAgentChanges(CLI::App& agent, Action& action) {
    auto made = std::make_shared<ChangeOptions>();
    auto* create = agent.add_subcommand("new", "Make an agent, with a home of its own");
    create->add_option("NAME", made->change.name, "What it is called")->required();
    addChangeOptions(*create, *made);
    create->callback([&action, made] {
        action = [made](const HostPaths& paths) {
            return printing::report(run(paths, {.operation = "agent.new", .change = made->chosen()}));
        };
    });
    auto named = std::make_shared<ChangeOptions>();
    auto* rename = agent.add_subcommand("rename", "Call an agent otherwise; its id and its home stay");
    rename->add_option("AGENT", named->agent, "By name or id")->required();
    rename->add_option("NAME", named->change.name, "The new name")->required();
    rename->callback([&action, named] {
        action = [named](const HostPaths& paths) {
            return printing::report(
                run(paths, {.operation = "agent.set", .agent = named->agent, .change = named->change}));
        };
    });
    auto changed = std::make_shared<ChangeOptions>();
    auto* set = agent.add_subcommand("set", "Change what an agent is; what you leave out stays");
    set->add_option("AGENT", changed->agent, "By name or id")->required();
    addChangeOptions(*set, *changed);
    set->add_flag("--fix-home", changed->change.fixesHome,
                  "Write down the home it uses, or give it a new one where it has none that can be used");
    set->callback([&action, changed] {
        const auto chosen = changed->chosen();
        if (chosen == AgentChange()) throw CLI::RequiredError("At least one option");
        action = [changed, chosen](const HostPaths& paths) {
            return printing::report(
                run(paths, {.operation = "agent.set", .agent = changed->agent, .change = chosen}));
        };
    });
    auto yes = std::make_shared<bool>(false);
    auto* remove = agent.add_subcommand("remove", "Remove an agent and its home, for good");
    remove->add_option("AGENT", named->agent, "By name or id")->required();
    remove->add_flag("--yes", *yes, "Without asking");
    remove->callback([&action, named, yes] {
        action = [named, yes](const HostPaths& paths) { return removeAgent(paths, named->agent, *yes); };
    });
}

}  // namespace

void addAgent(CLI::App& app, Action& action) {
    auto* agent = app.add_subcommand("agent", "The agents of this machine");
    agent->require_subcommand(1);
    auto json = std::make_shared<bool>(false);
    auto named = std::make_shared<std::string>();
    auto* list = agent->add_subcommand("list", "Who exists; also without a running host");
    list->add_flag("--json", *json, "A JSON array");
    list->callback(
        [&action, json] { action = [json](const HostPaths& paths) { return listAgents(paths, *json); }; });
    auto* show = agent->add_subcommand("show", "All about one agent, and what its home takes");
    show->add_option("AGENT", *named, "By name or id")->required();
    show->add_flag("--json", *json, "One JSON object");
    show->callback([&action, named, json] {
        action = [named, json](const HostPaths& paths) { return showAgent(paths, *named, *json); };
    });
    auto* doctor = agent->add_subcommand("doctor", "What is wrong with the roster and the homes");
    doctor->add_flag("--json", *json, "A JSON array");
    doctor->callback([&action, json] {
        action = [json](const HostPaths& paths) { return diagnoseAgents(paths, *json); };
    });
    addAgentChanges(*agent, action);
}

void addProviderSwitches(CLI::App& providers, Action& action) {
    auto id = std::make_shared<std::string>();
    for (const bool enables : {true, false}) {
        auto* set = providers.add_subcommand(
            enables ? "enable" : "disable",
            enables ? "Let a provider be launched" : "Have a provider not launched any more");
        set->add_option("PROVIDER", *id, "By id, as listed")->required();
        set->callback([&action, id, enables] {
            action = [id, enables](const HostPaths& paths) {
                return printing::report(
                    run(paths, {.operation = "providers.enable", .id = *id, .flag = enables}));
            };
        });
    }
}

}  // namespace tarvo::commands
