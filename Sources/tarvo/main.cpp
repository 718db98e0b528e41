#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <functional>

#include "Commands.hpp"
#include "Platform/Environment.hpp"
#include "Printing.hpp"

namespace {

using namespace tarvo;

/// What the command line chose, to be run once all of it is known.
using Action = std::function<int(const HostPaths&)>;

void addServe(CLI::App& app, Action& action) {
    auto* serve = app.add_subcommand("serve", "Run the host until it is told to stop (Ctrl-C, SIGTERM)");
    auto options = std::make_shared<commands::ServeOptions>();
    serve->add_option("--port", options->port, "Port on 127.0.0.1; by default the system chooses");
    serve->callback([&action, options] {
        action = [options](const HostPaths& paths) { return commands::serve(paths, *options); };
    });
}

void addStatus(CLI::App& app, Action& action) {
    auto* status = app.add_subcommand("status", "What the running host has open");
    auto json = std::make_shared<bool>(false);
    status->add_flag("--json", *json, "One JSON object");
    status->callback([&action, json] {
        action = [json](const HostPaths& paths) { return commands::status(paths, *json); };
    });
}

void addApprovals(CLI::App& app, Action& action) {
    auto* approvals = app.add_subcommand("approvals", "Calls that wait for your decision");
    auto json = std::make_shared<bool>(false);
    auto watch = std::make_shared<bool>(false);
    auto id = std::make_shared<std::string>();
    approvals->add_flag("--json", *json, "A JSON array on one line");
    approvals->add_flag("--watch", *watch, "Print the list anew whenever it changes");
    approvals->require_subcommand(0, 1);
    approvals->callback([&action, approvals, json, watch] {
        if (!approvals->get_subcommands().empty()) return;
        action = [json, watch](const HostPaths& paths) {
            return *watch ? commands::watchApprovals(paths, *json) : commands::listApprovals(paths, *json);
        };
    });
    for (const bool approves : {true, false}) {
        auto* decide = approvals->add_subcommand(approves ? "approve" : "reject",
                                                 approves ? "Let the call run, once" : "Refuse the call");
        decide->add_option("ID", *id, "The request's id, as listed")->required();
        decide->callback([&action, id, approves] {
            action = [id, approves](const HostPaths& paths) {
                return commands::decideApproval(paths, *id, approves);
            };
        });
    }
}

void addPlan(CLI::App& app, Action& action) {
    auto* plan = app.add_subcommand("plan", "The plans that agents announced");
    auto json = std::make_shared<bool>(false);
    auto id = std::make_shared<std::string>();
    plan->add_flag("--json", *json, "A JSON array");
    plan->require_subcommand(0, 1);
    plan->callback([&action, plan, json] {
        if (!plan->get_subcommands().empty()) return;
        action = [json](const HostPaths& paths) { return commands::listPlans(paths, *json); };
    });
    const std::pair<const char*, const char*> changes[] = {
        {"cancel", "Stop the plan: its agent's writes are refused from now on"},
        {"rollback", "Undo what a cancelled plan created"},
        {"dismiss", "Close a cancelled plan: its agent may write again"}};
    for (const auto& [name, description] : changes) {
        auto* change = plan->add_subcommand(name, description);
        change->add_option("ID", *id, "The plan's id, as listed")->required();
        const std::string verb = name;
        change->callback([&action, id, verb] {
            action = [id, verb](const HostPaths& paths) { return commands::changePlan(paths, verb, *id); };
        });
    }
}

void addAudit(CLI::App& app, Action& action) {
    auto* audit = app.add_subcommand("audit", "Who called what, and what came of it");
    auto options = std::make_shared<commands::AuditOptions>();
    audit->add_flag("--json", options->json, "One JSON object a line, as they stand in the file");
    audit->add_option("--last", options->last, "Only the newest so many records");
    audit->callback([&action, options] {
        action = [options](const HostPaths& paths) { return commands::audit(paths, *options); };
    });
}

void addAgent(CLI::App& app, Action& action) {
    auto* agent = app.add_subcommand("agent", "The agents of this machine");
    agent->require_subcommand(1);
    auto* list = agent->add_subcommand("list", "Who exists");
    auto json = std::make_shared<bool>(false);
    list->add_flag("--json", *json, "A JSON array");
    list->callback([&action, json] {
        action = [json](const HostPaths& paths) { return commands::listAgents(paths, *json); };
    });
}

void addTools(CLI::App& app, Action& action) {
    auto* tools = app.add_subcommand("tools", "The tools, their policies, and for whom they are off");
    auto json = std::make_shared<bool>(false);
    auto tool = std::make_shared<std::string>();
    auto agent = std::make_shared<std::string>();
    auto policy = std::make_shared<std::string>();
    tools->add_flag("--json", *json, "A JSON array");
    tools->require_subcommand(0, 1);
    tools->callback([&action, tools, json] {
        if (!tools->get_subcommands().empty()) return;
        action = [json](const HostPaths& paths) { return commands::listTools(paths, *json); };
    });
    for (const bool enables : {true, false}) {
        auto* set = tools->add_subcommand(enables ? "enable" : "disable",
                                          enables ? "Switch a tool on" : "Switch a tool off");
        set->add_option("TOOL", *tool, "The tool's name")->required();
        set->add_option("--agent", *agent, "The agent's name or id; by default every agent");
        set->callback([&action, tool, agent, enables] {
            action = [tool, agent, enables](const HostPaths& paths) {
                return commands::enableTool(paths, *tool, *agent, enables);
            };
        });
    }
    auto* set = tools->add_subcommand("policy", "Say what a tool may do without asking");
    set->add_option("TOOL", *tool, "The tool's name")->required();
    set->add_option("POLICY", *policy, "allow, ask, block, or default")
        ->required()
        ->check(CLI::IsMember({"allow", "ask", "block", "default"}));
    set->callback([&action, tool, policy] {
        action = [tool, policy](const HostPaths& paths) {
            return commands::setToolPolicy(paths, *tool, fromWireWord<ToolPolicy>(*policy));
        };
    });
}

void addLimits(CLI::App& app, Action& action) {
    auto* limits = app.add_subcommand("limits", "How much each agent may create, and has created");
    auto json = std::make_shared<bool>(false);
    auto options = std::make_shared<commands::LimitOptions>();
    auto resource = std::make_shared<std::string>();
    limits->add_flag("--json", *json, "A JSON array");
    limits->require_subcommand(0, 1);
    limits->callback([&action, limits, json] {
        if (!limits->get_subcommands().empty()) return;
        action = [json](const HostPaths& paths) { return commands::listLimits(paths, *json); };
    });
    auto* set = limits->add_subcommand("set", "Change a limit; what was created so far still counts");
    set->add_option("RESOURCE", *resource, "session, browserWindow, canvas or agent")
        ->required()
        ->check(CLI::IsMember({"session", "browserWindow", "canvas", "agent"}));
    const auto number = CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000});
    set->add_option("--rate", options->rate, "How many in one interval")->check(number);
    set->add_option("--seconds", options->seconds, "The interval's length")->check(number);
    set->add_option("--cap", options->cap, "How many in an agent's life")->check(number);
    set->callback([&action, options, resource] {
        options->resource = *fromWireWord<CreatableResource>(*resource);
        action = [options](const HostPaths& paths) { return commands::setLimit(paths, *options); };
    });
}

void addInit(CLI::App& app, Action& action) {
    auto* init = app.add_subcommand("init", "Set a project up: a .fennimark folder at its root");
    auto options = std::make_shared<commands::InitOptions>();
    auto* directory =
        init->add_option("DIR", options->directory, "Where; by default the root of the project you stand in");
    init->add_flag("--personal", options->isPersonal,
                   "Your own layer, in your home, which every project sees")
        ->excludes(directory);
    init->add_flag("--yes", options->assumesYes, "Add what an existing folder lacks without asking");
    init->callback([&action, options] {
        action = [options](const HostPaths& paths) { return commands::init(paths, *options); };
    });
}

void addLayerOptions(CLI::App& command, commands::ProjectOptions& options) {
    command.add_option("--org-layer", options.orgLayer, "A folder of definitions that beat everything")
        ->check(CLI::ExistingDirectory);
    command
        .add_option("--builtin-layer", options.builtinLayer, "A folder of definitions that everything beats")
        ->check(CLI::ExistingDirectory);
    command
        .add_option("--emit-script", options.emitScript,
                    "The program that Claude Code's hooks run; without it hooks are left as they are")
        ->check(
            CLI::Validator([](std::string& path) { return commands::emitScriptProblem(path); }, "PROGRAM"));
    command.add_flag("--symlinks", options.prefersSymlinks,
                     "Link agent and skill files to their sources, by their whole paths on this machine");
}

void addDoctor(CLI::App& app, Action& action) {
    auto* doctor =
        app.add_subcommand("doctor", "What is configured for the project you stand in, and from where");
    auto options = std::make_shared<commands::DoctorOptions>();
    addLayerOptions(*doctor, options->project);
    doctor->add_flag("--plan", options->showsPlan, "Also what materialize has to do");
    auto* settings =
        doctor->add_flag("--settings", options->showsSettings, "Also every setting with its source");
    doctor->add_flag("--json", options->json, "One JSON object")->excludes(settings);
    doctor->callback([&action, options] {
        action = [options](const HostPaths& paths) { return commands::doctor(paths, *options); };
    });
}

void addMaterialize(CLI::App& app, Action& action) {
    auto* materialize = app.add_subcommand(
        "materialize", "Bring the providers' files of the project you stand in up to date");
    auto options = std::make_shared<commands::MaterializeCommandOptions>();
    auto watch = std::make_shared<bool>(false);
    addLayerOptions(*materialize, options->project);
    auto* dryRun = materialize->add_flag("--dry-run", options->isDryRun, "Only print what would be done");
    materialize->add_flag("--prune", options->prunes,
                          "Remove what earlier runs generated and nothing asks for now");
    materialize->add_flag("--watch", *watch, "Again at every change, until Ctrl-C")->excludes(dryRun);
    materialize->add_flag("--json", options->json, "One JSON object; one a line with --watch");
    materialize->callback([&action, options, watch] {
        action = [options, watch](const HostPaths& paths) {
            return *watch ? commands::watchProject(paths, *options) : commands::materialize(paths, *options);
        };
    });
}

void addProviders(CLI::App& app, Action& action) {
    auto* providers =
        app.add_subcommand("providers", "The coding agents' programs, and which are installed here");
    auto json = std::make_shared<bool>(false);
    auto hooks = std::make_shared<bool>(false);
    auto* asJSON = providers->add_flag("--json", *json, "A JSON array");
    providers->add_flag("--hooks", *hooks, "Instead: which of them run a program at which hook point")
        ->excludes(asJSON);
    providers->callback([&action, json, hooks] {
        action = [json, hooks](const HostPaths&) {
            return *hooks ? commands::listHooks() : commands::listProviders(*json);
        };
    });
    auto options = std::make_shared<commands::ConnectOptions>();
    auto* connect = app.add_subcommand("connect", "Enter TARVO's tools in a provider's list of servers");
    connect->add_option("PROVIDER", options->provider, "cursor, antigravity or kimi")->required();
    connect->add_option("--bridge", options->bridge, "The tarvo-mcp to run; by default the installed one");
    connect->callback([&action, options] {
        action = [options](const HostPaths& paths) { return commands::connectProvider(paths, *options); };
    });
    auto* disconnect = app.add_subcommand("disconnect", "Take TARVO's tools out of that list again");
    disconnect->add_option("PROVIDER", options->provider, "cursor, antigravity or kimi")->required();
    disconnect->callback([&action, options] {
        action = [options](const HostPaths& paths) {
            return commands::disconnectProvider(paths, options->provider);
        };
    });
}

int run(int argc, char** argv) {
    CLI::App app("TARVO: coding agents and one person, side by side", "tarvo");
    app.require_subcommand(1);
    std::string home;
    app.add_option("--home", home, "The home directory to work on; by default yours");
    app.fallthrough();
    Action action;
    addServe(app, action);
    addStatus(app, action);
    addApprovals(app, action);
    addPlan(app, action);
    addAudit(app, action);
    addAgent(app, action);
    addTools(app, action);
    addLimits(app, action);
    addInit(app, action);
    addDoctor(app, action);
    addMaterialize(app, action);
    addProviders(app, action);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        return app.exit(error) == 0 ? commands::succeeded : commands::misused;
    }
    const auto base = home.empty() ? userHomeDirectory() : std::filesystem::path(home);
    const int status = action(HostPaths{std::filesystem::absolute(base).lexically_normal()});
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    printing::error("what there was to say could not be written");
    return commands::failed;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const std::exception& error) {
        tarvo::printing::error(error.what());
        return tarvo::commands::failed;
    }
}
