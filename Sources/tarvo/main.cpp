#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <functional>

#include "AgentCommands.hpp"
#include "CanvasCommands.hpp"
#include "Commands.hpp"
#include "MeshCommand.hpp"
#include "Platform/Environment.hpp"
#include "Printing.hpp"
#include "SessionCommands.hpp"
#include "TaskCommand.hpp"
#include "WorktreeCommand.hpp"

namespace {

using namespace tarvo;

using commands::Action;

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

void addWorkspace(CLI::App& command, commands::CanvasChoice& which) {
    command.add_option("--workspace", which.workspace,
                       "The canvas's workspace, by name or id, where its name alone does not tell");
}

void addCanvasChoice(CLI::App& command, commands::CanvasChoice& which) {
    command.add_option("CANVAS", which.canvas, "The canvas, by id or title")->required();
    addWorkspace(command, which);
}

void addCanvasReading(CLI::App& canvas, Action& action) {
    auto json = std::make_shared<bool>(false);
    auto* list = canvas.add_subcommand("list", "The canvases of all workspaces; also while a host runs");
    list->add_flag("--json", *json, "A JSON array");
    list->callback([&action, json] {
        action = [json](const HostPaths& paths) { return commands::listCanvases(paths, *json); };
    });
    auto shown = std::make_shared<commands::CanvasShowOptions>();
    auto* show = canvas.add_subcommand("show", "What is on a canvas, who may change it, what can be undone");
    addCanvasChoice(*show, shown->which);
    show->add_flag("--all", shown->all, "All elements, not only the first ones");
    show->add_flag("--json", shown->json, "One JSON object, with all elements");
    show->callback([&action, shown] {
        action = [shown](const HostPaths& paths) { return commands::showCanvas(paths, *shown); };
    });
    auto logged = std::make_shared<commands::CanvasLogOptions>();
    auto* log = canvas.add_subcommand("log", "What happened to a canvas, newest last");
    addCanvasChoice(*log, logged->which);
    // The check sees a number that is too large for its type as the largest: that must be beyond the range.
    const auto number = CLI::Range(std::int64_t{1}, std::int64_t{1'000'000'000'000'000});
    log->add_option("--from", logged->fromSeq, "Begin at this event")->check(number);
    log->add_option("--limit", logged->limit, "So many events: from there on, or without --from the newest")
        ->check(number);
    log->add_flag("--archive", logged->withArchive, "Also the logs that were put away");
    log->add_flag("--json", logged->json, "One JSON object a line, as in the file");
    log->callback([&action, logged] {
        action = [logged](const HostPaths& paths) { return commands::printCanvasLog(paths, *logged); };
    });
    auto checked = std::make_shared<commands::CanvasChoice>();
    auto* verify = canvas.add_subcommand("verify", "Read every file of a canvas, or of all, and tell damage");
    verify->add_option("CANVAS", checked->canvas, "The canvas, by id or title; by default all");
    addWorkspace(*verify, *checked);
    verify->add_flag("--json", *json, "A JSON array");
    verify->callback([&action, checked, json] {
        action = [checked, json](const HostPaths& paths) {
            return commands::verifyCanvases(paths, *checked, *json);
        };
    });
    auto exported = std::make_shared<commands::CanvasExportOptions>();
    auto* exporting =
        canvas.add_subcommand("export", "Write a canvas as a scene file that other programs open");
    addCanvasChoice(*exporting, exported->which);
    exporting->add_option("FILE", exported->file, "Where to; - is standard output")->required();
    exporting->add_flag("--svg", exported->asSVG, "A picture instead");
    exporting->add_flag("--force", exported->replaces, "Replace the file if it is there");
    exporting->callback([&action, exported] {
        action = [exported](const HostPaths& paths) { return commands::exportCanvas(paths, *exported); };
    });
}

void addCanvasMending(CLI::App& canvas, Action& action) {
    auto which = std::make_shared<commands::CanvasChoice>();
    auto name = std::make_shared<std::string>();
    auto yes = std::make_shared<bool>(false);
    auto* recover = canvas.add_subcommand("recover", "Put what stops a canvas's log into quarantine");
    addCanvasChoice(*recover, *which);
    recover->add_flag("--yes", *yes, "Without asking");
    recover->callback([&action, which, yes] {
        action = [which, yes](const HostPaths& paths) {
            return commands::recoverCanvas(paths, *which, *yes);
        };
    });
    auto* undo = canvas.add_subcommand("undo", "Take a change back");
    addCanvasChoice(*undo, *which);
    undo->add_option("TRANSACTION", *name, "The change's id; by default the newest that is not undone");
    undo->callback([&action, which, name] {
        action = [which, name](const HostPaths& paths) {
            return commands::undoOnCanvas(paths, *which, *name);
        };
    });
    auto migration = std::make_shared<commands::CanvasMigrateOptions>();
    auto* migrate = canvas.add_subcommand("migrate", "Move a workspace's canvases to the event log");
    auto* workspace = migrate->add_option("WORKSPACE", migration->workspace, "By name or id");
    migrate->add_flag("--all", migration->all, "All workspaces")->excludes(workspace);
    migrate->add_flag("--dry-run", migration->isDryRun, "Only tell what would be done");
    migrate->callback([&action, migration] {
        if (migration->workspace.empty() && !migration->all) throw CLI::RequiredError("WORKSPACE or --all");
        action = [migration](const HostPaths& paths) { return commands::migrateCanvases(paths, *migration); };
    });
    using Return = int (*)(const HostPaths&, const std::string&, bool);
    const std::tuple<const char*, const char*, Return> returns[] = {
        {"rollback", "Move a workspace back, with what its logs say", &commands::rollBackCanvases},
        {"restore", "Put a workspace's files back as they were before its migration",
         &commands::restoreCanvases}};
    for (const auto& [verb, description, run] : returns) {
        auto* back = canvas.add_subcommand(verb, description);
        back->add_option("WORKSPACE", *name, "By name or id")->required();
        back->add_flag("--yes", *yes, "Without asking");
        const auto call = run;
        back->callback([&action, call, name, yes] {
            action = [call, name, yes](const HostPaths& paths) { return call(paths, *name, *yes); };
        });
    }
}

void addCanvasDecisions(CLI::App& canvas, Action& action) {
    auto which = std::make_shared<commands::CanvasChoice>();
    auto name = std::make_shared<std::string>();
    auto role = std::make_shared<std::string>();
    auto* grant = canvas.add_subcommand("grant", "Give an agent a role on a canvas");
    addCanvasChoice(*grant, *which);
    grant->add_option("AGENT", *name, "By name or id; or the id of whoever has a role already")->required();
    grant->add_option("ROLE", *role, "viewer, commenter, editor or owner")
        ->required()
        ->check(CLI::IsMember({"viewer", "commenter", "editor", "owner"}));
    grant->callback([&action, which, name, role] {
        action = [which, name, role](const HostPaths& paths) {
            return commands::grantOnCanvas(paths, *which, *name, *fromWireWord<CanvasRole>(*role));
        };
    });
    auto json = std::make_shared<bool>(false);
    auto* proposals = canvas.add_subcommand("proposals", "The changes that wait for your decision");
    addCanvasChoice(*proposals, *which);
    proposals->add_flag("--json", *json, "A JSON array");
    proposals->callback([&action, which, json] {
        action = [which, json](const HostPaths& paths) {
            return commands::listProposals(paths, *which, *json);
        };
    });
    for (const bool approves : {true, false}) {
        auto* decide = canvas.add_subcommand(approves ? "approve" : "reject",
                                             approves ? "Make a proposed change" : "Drop a proposed change");
        addCanvasChoice(*decide, *which);
        decide->add_option("PROPOSAL", *name, "The proposal's id, as listed")->required();
        decide->callback([&action, which, name, approves] {
            action = [which, name, approves](const HostPaths& paths) {
                return commands::decideProposal(paths, *which, *name, approves);
            };
        });
    }
    for (const bool pauses : {true, false}) {
        auto* pause = canvas.add_subcommand(pauses ? "pause" : "resume",
                                            pauses ? "Refuse an agent's changes of all canvases for now"
                                                   : "Let a paused agent's changes through again");
        auto all = std::make_shared<bool>(false);
        auto* agent = pause->add_option("AGENT", *name, "By name or id");
        pause->add_flag("--all", *all, "All agents")->excludes(agent);
        pause->callback([&action, name, all, pauses] {
            if (name->empty() && !*all) throw CLI::RequiredError("AGENT or --all");
            action = [name, pauses](const HostPaths& paths) {
                return commands::pauseOnCanvases(paths, *name, pauses);
            };
        });
    }
}

void addCanvas(CLI::App& app, Action& action) {
    auto* canvas = app.add_subcommand("canvas", "The canvases: their files, their history, who may draw");
    canvas->require_subcommand(1);
    addCanvasReading(*canvas, action);
    addCanvasMending(*canvas, action);
    addCanvasDecisions(*canvas, action);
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
    providers->require_subcommand(0, 1);
    commands::addProviderSwitches(*providers, action);
    providers->callback([&action, providers, json, hooks] {
        if (!providers->get_subcommands().empty()) return;
        action = [json, hooks](const HostPaths& paths) {
            return *hooks ? commands::listHooks() : commands::listProviders(paths, *json);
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
    commands::addAgent(app, action);
    addTools(app, action);
    addLimits(app, action);
    addCanvas(app, action);
    addInit(app, action);
    addDoctor(app, action);
    addMaterialize(app, action);
    addProviders(app, action);
    commands::addAttach(app, action);
    commands::addWindow(app, action);
    commands::addWorktreeCommands(app, action);
    commands::addMeshCommands(app, action);
    commands::addMailCommand(app, action);
    commands::addTaskCommands(app, action);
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
