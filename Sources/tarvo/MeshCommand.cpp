#include "MeshCommand.hpp"

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <memory>

#include "Commands.hpp"
#include "Printing.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;
using Action = std::function<int(const HostPaths&)>;
using MeshTaskListings = std::vector<MeshTaskListing>;

std::string joined(const std::vector<MeshHandle>& handles) {
    std::string text;
    for (const auto& handle : handles) text += (text.empty() ? "" : ", ") + handle.rawValue();
    return text;
}

std::string orDash(const std::string& text) {
    return text.empty() ? "-" : plain(text);
}

/// Text of several lines, set in so that none of it can be taken for a line of ours.
void indented(std::string_view text) {
    while (text.ends_with('\n')) text.remove_suffix(1);
    while (true) {
        const auto end = text.find('\n');
        printing::line("    " + plain(text.substr(0, end)));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

/// A label with what belongs to it, on its line or, for more than one line, below; nothing for an empty text.
void entry(std::string_view label, std::string_view text) {
    if (text.empty()) return;
    if (text.find('\n') == std::string_view::npos) {
        printing::line(fmt::format("  {:<14}  {}", label, plain(text)));
        return;
    }
    printing::line(fmt::format("  {}", label));
    indented(text);
}

void printPeers(const std::vector<MeshPeerListing>& peers) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& peer : peers) {
        rows.push_back({peer.handle.rawValue(), plain(peer.name), orDash(peer.providerID.value_or("")),
                        peer.isRunning ? "yes" : "no", std::to_string(peer.waitingMail),
                        peer.zone ? peer.zone->rawValue() : "-", orDash(joined(peer.muted)),
                        peer.agentID.text()});
    }
    printing::table({"HANDLE", "NAME", "PROVIDER", "RUNS", "MAIL", "ZONE", "DOES NOT HEAR", "ID"}, rows,
                    "No agent takes part in the mesh.");
}

void printThreads(const std::vector<MeshThreadListing>& threads) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& thread : threads) {
        rows.push_back({thread.sender.rawValue(), thread.recipient.rawValue(),
                        thread.isOpen ? "open" : "closed", std::to_string(thread.messageCount),
                        thread.lastMessageAt.text(), thread.id.text()});
    }
    printing::table({"FROM", "TO", "STATE", "MESSAGES", "LAST", "ID"}, rows, "There are no threads.");
}

void printChannels(const std::vector<MeshChannelListing>& channels) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& channel : channels) {
        rows.push_back({plain(channel.name), joined(channel.members),
                        orDash(channel.taskDescription.value_or("")), channel.createdAt.text(),
                        channel.id.text()});
    }
    printing::table({"CHANNEL", "MEMBERS", "FOR", "CREATED", "ID"}, rows, "There are no channels.");
}

void printMail(const std::vector<MeshMailListing>& mail) {
    if (mail.empty()) printing::line("No mail waits.");
    for (const auto& message : mail) {
        auto head =
            fmt::format("{} to {}, {}, thread {}", message.sender.rawValue(), message.recipient.rawValue(),
                        message.receivedAt.text(), message.threadID.text());
        if (message.taskID) head += ", task " + message.taskID->text();
        printing::line(head);
        indented(message.text);
    }
}

void printTasks(const MeshTaskListings& tasks) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& task : tasks) {
        rows.push_back({task.senderHandle.rawValue(), task.recipientHandle.rawValue(),
                        std::string(wireWord(task.envelope.state)),
                        plain(prefixOfCharacters(task.envelope.objective, 60)), task.envelope.id.text()});
    }
    printing::table({"FROM", "TO", "STATE", "OBJECTIVE", "ID"}, rows, "There are no tasks.");
}

void printEvidence(const TaskEnvelope::Evidence& evidence) {
    printing::line(fmt::format("Evidence of {}: {}", evidence.recordedAt.text(),
                               evidence.acceptancePassed ? "passed" : "not passed"));
    entry("by", wireWord(evidence.provenance));
    entry("command", evidence.passFailCommand);
    if (evidence.passFailExitStatus) entry("exit status", std::to_string(*evidence.passFailExitStatus));
    entry("output", evidence.passFailOutput);
    entry("end to end", evidence.endToEndVerification);
    entry("rubric", evidence.rubric.value_or(""));
    if (evidence.verifierPassed) entry("reviewer", *evidence.verifierPassed ? "passed" : "did not pass");
    entry("review", evidence.verifierOutput.value_or(""));
}

void printTask(const MeshTaskListing& task) {
    const auto& envelope = task.envelope;
    printing::line(fmt::format("Task {} from {} to {}: {}", envelope.id.text(), task.senderHandle.rawValue(),
                               task.recipientHandle.rawValue(), wireWord(envelope.state)));
    entry("detail", envelope.stateDetail.value_or(""));
    entry("thread", task.threadID.text());
    entry("context", envelope.contextID);
    entry("objective", envelope.objective);
    entry("output", envelope.outputFormat);
    entry("guidance", envelope.toolAndSourceGuidance);
    entry("boundaries", envelope.boundaries);
    entry("files", fmt::format("{}", fmt::join(envelope.filesAndInterfaces, ", ")));
    entry("command", envelope.acceptanceCheck.passFailCommand);
    entry("end to end", envelope.acceptanceCheck.endToEndVerification);
    entry("depends on", fmt::format("{}", fmt::join(envelope.dependsOn, ", ")));
    entry("tools", fmt::format("{}", fmt::join(envelope.toolsAllowed, ", ")));
    entry("directory", task.workingDirectory);
    printing::line("What happened:");
    for (const auto& transition : task.transitions) {
        printing::line(fmt::format("  {}  {}", transition.at.text(), wireWord(transition.state)));
        if (transition.detail) indented(*transition.detail);
    }
    if (!envelope.artifacts.empty()) printing::line("Artifacts:");
    for (const auto& artifact : envelope.artifacts) entry(plain(artifact.name), artifact.location);
    if (envelope.evidence) printEvidence(*envelope.evidence);
}

struct MeshOptions {
    bool json = false;
    bool takes = false;
    bool cancels = false;
    bool none = false;
    std::string agent;
    std::string other;
    std::string text;
    std::string task;
};
using Shared = std::shared_ptr<MeshOptions>;

int change(const HostPaths& paths, const OperatorRequest& request) {
    return printing::report(OperatorClient(paths).ask<OperatorLines>(request));
}

int showTask(const HostPaths& paths, const MeshOptions& options) {
    if (options.task.empty())
        return printing::list<MeshTaskListings>(paths, {.operation = "mesh.tasks"}, options.json, printTasks);
    return printing::list<MeshTaskListing>(
        paths, {.operation = options.cancels ? "mesh.cancel" : "mesh.task", .id = options.task}, options.json,
        printTask);
}

/// A command that shows a list.
template <class Row>
void addListing(CLI::App& mesh, Action& action, const Shared& options, const std::string& name,
                const char* description, void (*print)(const std::vector<Row>&)) {
    auto* listing = mesh.add_subcommand(name, description);
    listing->add_flag("--json", options->json, "A JSON array");
    listing->callback([&action, options, name, print] {
        action = [options, name, print](const HostPaths& paths) {
            return printing::list<std::vector<Row>>(paths, {.operation = "mesh." + name}, options->json,
                                                    print);
        };
    });
}

void addReading(CLI::App& mesh, Action& action, const Shared& options) {
    addListing(mesh, action, options, "peers", "Who takes part, with handles, and what waits for them",
               printPeers);
    addListing(mesh, action, options, "threads", "Who asked whom, and whether it is answered", printThreads);
    addListing(mesh, action, options, "channels", "The groups of agents", printChannels);
    auto* mail = mesh.add_subcommand("mail", "The mail that waits, of all or of one; \"person\" is you");
    mail->add_option("AGENT", options->agent, "By name, id or handle");
    mail->add_flag("--take", options->takes, "Take your own, which does not wait any more");
    mail->add_flag("--json", options->json, "A JSON array");
    mail->callback([&action, options] {
        action = [options](const HostPaths& paths) {
            return showMail(paths, options->agent, options->takes, options->json);
        };
    });
    auto* task = mesh.add_subcommand("task", "The tasks that agents handed on, or all about one");
    auto* id = task->add_option("ID", options->task, "The task's id, as listed");
    task->add_flag("--cancel", options->cancels, "Cancel it")->needs(id);
    task->add_flag("--json", options->json, "A JSON array; of one task, an object");
    task->callback([&action, options] {
        action = [options](const HostPaths& paths) { return showTask(paths, *options); };
    });
}

void addChanging(CLI::App& mesh, Action& action, const Shared& options) {
    auto* send = mesh.add_subcommand("send", "Write to an agent; what it asked you is answered by it");
    send->add_option("AGENT", options->agent, "By name, id or handle")->required();
    send->add_option("TEXT", options->text, "What you say")->required();
    send->callback([&action, options] {
        action = [options](const HostPaths& paths) {
            return change(paths, {.operation = "mesh.send", .agent = options->agent, .text = options->text});
        };
    });
    for (const bool mutes : {true, false}) {
        auto* mute =
            mesh.add_subcommand(mutes ? "mute" : "unmute", mutes ? "Have an agent not hear another any more"
                                                                 : "Have an agent hear another again");
        mute->add_option("AGENT", options->agent, "Who is not to hear, by name, id or handle")->required();
        mute->add_option("SENDER", options->other, "Whom, by name, id or handle")->required();
        mute->callback([&action, options, mutes] {
            action = [options, mutes](const HostPaths& paths) {
                return change(paths, {.operation = mutes ? "mesh.mute" : "mesh.unmute",
                                      .agent = options->agent,
                                      .sender = options->other});
            };
        });
    }
    auto* zone = mesh.add_subcommand("zone", "Put an agent into a zone, which messages can be kept within");
    zone->add_option("AGENT", options->agent, "By name, id or handle")->required();
    auto* name = zone->add_option("ZONE", options->text, "The zone, such as \"backend\"");
    zone->add_flag("--none", options->none, "Into none")->excludes(name);
    zone->callback([&action, options] {
        if (options->none == !options->text.empty()) throw CLI::RequiredError("Either ZONE or --none");
        action = [options](const HostPaths& paths) {
            return change(paths, {.operation = "mesh.zone", .agent = options->agent, .text = options->text});
        };
    });
    for (const bool stops : {true, false}) {
        auto* set = mesh.add_subcommand(stops ? "stop" : "resume",
                                        stops ? "Stop agents' conversations: nothing is sent until resume"
                                              : "Let agents' conversations go on");
        set->callback([&action, stops] {
            action = [stops](const HostPaths& paths) {
                return change(paths, {.operation = stops ? "mesh.stop" : "mesh.resume"});
            };
        });
    }
}

}  // namespace

int showMail(const HostPaths& paths, const std::string& agent, bool takes, bool json) {
    return printing::list<std::vector<MeshMailListing>>(
        paths, {.operation = "mesh.mail", .agent = agent, .flag = takes}, json, printMail);
}

void addMeshCommands(CLI::App& app, Action& action) {
    auto* mesh = app.add_subcommand("mesh", "What agents write to each other, and the work they hand on");
    mesh->require_subcommand(1);
    const auto options = std::make_shared<MeshOptions>();
    addReading(*mesh, action, options);
    addChanging(*mesh, action, options);
}

}  // namespace tarvo::commands
