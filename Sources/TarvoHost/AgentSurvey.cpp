#include "TarvoHost/AgentSurvey.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "Agents/AgentHomeIdentity.hpp"
#include "Agents/AgentRosterCodec.hpp"
#include "Agents/AgentRosterGarbageCollector.hpp"
#include "TarvoHost/AgentNames.hpp"
#include "Text/Folding.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxFileBytes = std::size_t{256} << 20;

/// What a file says, or what a missing or damaged one counts for: the host tells of those.
template <class T>
T readOr(const std::filesystem::path& path, T otherwise) {
    const auto text = readFile(path, maxFileBytes);
    auto state = text ? decodeJSON<T>(*text) : failure(JSONDecodeError{"", ""});
    return state ? *std::move(state) : std::move(otherwise);
}

/// A path as a shell takes it.
std::string quoted(const std::filesystem::path& path) {
    std::string text = "'";
    for (const char c : path.native()) text += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return text + "'";
}

std::string mebibytes(std::uint64_t bytes) {
    return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1 << 20));
}

}  // namespace

AgentSurvey AgentSurvey::of(const HostPaths& paths) {
    AgentSurvey survey(paths);
    const auto bytes = readFile(paths.roster(), maxFileBytes);
    if (!bytes && bytes.error().code != ENOENT) survey.unreadable_ = bytes.error().message();
    survey.roster_ =
        AgentRosterCodec::recover(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt);
    survey.workspaces_ = readOr<WorkspaceList>(paths.workspaces(), {});
    survey.permissions_ = readOr<ToolPermissions>(paths.permissions(), {});
    survey.lineage_ = readOr<AgentCreationGovernor>(paths.governor(), {}).lineage;
    return survey;
}

std::optional<std::string> AgentSurvey::trouble() const {
    const auto& report = roster_.report;
    if (unreadable_) return "The roster cannot be read: " + *unreadable_ + ".";
    if (report.loadSource == AgentRosterLoadSource::corrupt)
        return "The roster is damaged: " + paths_.roster().native() +
               " cannot be understood. tarvo agent doctor tells more.";
    if (report.loadSource == AgentRosterLoadSource::unsupportedFuture)
        return fmt::format("{} was written by a newer release (version {}), and this one cannot read it.",
                           paths_.roster().native(), *report.unsupportedFutureVersion);
    return std::nullopt;
}

std::vector<AgentListing> AgentSurvey::listings() const {
    std::vector<AgentListing> listings;
    for (const auto& agent : agents()) {
        auto told = detail(agent);
        listings.push_back({agent.id, agent.name, agent.autonomyMode, agent.workspaceID,
                            told.home.value_or(""), std::move(told.disabledTools)});
    }
    return listings;
}

AgentDetail AgentSurvey::detail(const AgentRosterRecord& agent) const {
    AgentDetail detail{.agent = agent,
                       .workspace = {},
                       .home = {},
                       .homeTrouble = {},
                       .createdBy = {},
                       .usage = {},
                       .disabledTools = {}};
    for (const auto& workspace : workspaces_.workspaces) {
        if (workspace.id == agent.workspaceID) detail.workspace = workspace.name;
    }
    if (const auto home = homes_.home(agent, agents())) {
        detail.home = home->native();
        detail.usage = homes_.usage(agent.resolvedHomeSlug());
    } else {
        detail.homeTrouble = description(home.error());
    }
    if (const auto creator = lineage_.creator(agent.id.text())) {
        const auto known = AgentNames::find(agents(), *creator);
        detail.createdBy = known ? known->name : *creator;
    }
    const auto switches = permissions_.capabilitiesByAgent.find(agent.id.text());
    if (switches != permissions_.capabilitiesByAgent.end())
        detail.disabledTools = switches->second.disabledSkillIDs;
    return detail;
}

std::vector<std::string> AgentSurvey::rostersSetAside() const {
    std::vector<std::string> found;
    const auto entries = listDirectory(paths_.roster().parent_path());
    const auto name = paths_.roster().filename().native();
    for (const auto& entry : entries.value_or(std::vector<DirectoryEntry>())) {
        if (entry.name.starts_with(name + ".unreadable-") || entry.name.starts_with(name + ".changed-"))
            found.push_back(entry.name);
    }
    return found;
}

void AgentSurvey::findInRoster(std::vector<AgentFinding>& found) const {
    const auto& report = roster_.report;
    const auto file = paths_.roster().native();
    if (unreadable_) found.push_back({true, *unreadable_, "Make the file readable for your account."});
    if (!unreadable_ && report.loadSource == AgentRosterLoadSource::missing)
        found.push_back(
            {false, "There is no roster yet.", "The first start of a host makes it: tarvo serve"});
    if (report.loadSource == AgentRosterLoadSource::corrupt)
        found.push_back({true, file + " is damaged.",
                         "Mend it by hand, or let the next start of a host set it aside and begin anew. No "
                         "home is removed or given to another agent meanwhile."});
    if (report.unsupportedFutureVersion)
        found.push_back({true,
                         fmt::format("{} was written by a newer release (version {}).", file,
                                     *report.unsupportedFutureVersion),
                         "Use that release. This one changes nothing in it and removes no agent and no "
                         "home."});
    if (report.migratedFromVersion)
        found.push_back({false, fmt::format("{} is of version {}.", file, *report.migratedFromVersion),
                         "Nothing is to be done: the next change writes it anew."});
    for (const auto& name : rostersSetAside()) {
        const auto aside = paths_.roster().parent_path() / name;
        const bool isForeign = name.find(".changed-") != std::string::npos;
        found.push_back({true,
                         isForeign ? "The roster was changed by something else while a host used it; what "
                                     "stood there was kept as " +
                                         aside.native() + "."
                                   : "A damaged roster was set aside as " + aside.native() + ".",
                         "With no host running, mend it and put it back as " + file +
                             ", or, when you need none of its agents, remove it: rm " + quoted(aside)});
    }
    for (const auto& id : report.duplicateAgentIDs)
        found.push_back(
            {true, "Several agents have the id " + id.text() + ".",
             "With no host running, take all but one of them out of " + file + "; keep a copy of it."});
}

void AgentSurvey::findInAgents(std::vector<AgentFinding>& found) const {
    const bool isOurs = !roster_.report.unsupportedFutureVersion;
    for (const auto& agent : agents()) {
        const auto named = AgentNames::argument(agent, agents());
        const auto mend = isOurs ? "tarvo agent set " + named + " --fix-home"
                                 : std::string("Use the release that wrote the roster.");
        const auto slug = agent.resolvedHomeSlug();
        if (const auto home = homes_.home(agent, agents()); !home) {
            found.push_back({true,
                             fmt::format("The home of {}, {}, {}.", agent.name,
                                         (homes_.root() / slug).native(), description(home.error())),
                             mend});
        } else if (!agent.homeSlug) {
            found.push_back({true,
                             fmt::format("The home of {}, {}, is not written down: it follows the name.",
                                         agent.name, home->native()),
                             mend});
        } else {
            for (const auto& violation : AgentStorageBudget::default_().violations(homes_.usage(slug))) {
                const auto [folder, bytes, limit] = std::visit(
                    overloaded{[](const AgentStorageViolation::Memory& memory) {
                                   return std::tuple(AgentHomes::memoryFolder, memory.bytes, memory.limit);
                               },
                               [](const AgentStorageViolation::Imported& imported) {
                                   return std::tuple(AgentHomes::importedFolder, imported.bytes,
                                                     imported.limit);
                               }},
                    violation.part);
                found.push_back({true,
                                 fmt::format("{} of {} takes {}; it may take {}.", (*home / folder).native(),
                                             agent.name, mebibytes(bytes), mebibytes(limit)),
                                 "Remove from it what is not needed."});
            }
        }
        const auto& workspaces = workspaces_.workspaces;
        const auto isIts = [&](const WorkspaceRecord& each) { return each.id == agent.workspaceID; };
        if (agent.workspaceID && std::none_of(workspaces.begin(), workspaces.end(), isIts))
            found.push_back({true,
                             fmt::format("{} is pinned to the workspace {}, which does not exist.",
                                         agent.name, agent.workspaceID->text()),
                             "tarvo agent set " + named + " --workspace WORKSPACE"});
    }
}

void AgentSurvey::findInHomes(std::vector<AgentFinding>& found) const {
    const auto names = homes_.names();
    if (!names) {
        found.push_back({true, names.error(), "Make the directory readable for your account."});
        return;
    }
    std::set<std::string> inUse;
    for (const auto& agent : agents()) inUse.insert(lowerCased(agent.resolvedHomeSlug()));
    const auto directories = homes_.directories().value_or(std::vector<std::string>());
    const auto orphans = AgentRosterGarbageCollector::orphanedHomeSlugs(directories, roster_.state);
    const bool isCertain =
        roster_.report.loadSource == AgentRosterLoadSource::decoded && rostersSetAside().empty();
    for (const auto& name : *names) {
        const auto path = homes_.root() / name;
        const auto kind = kindAt(path);
        if (inUse.count(lowerCased(name)) > 0) continue;
        if (kind == std::filesystem::file_type::symlink) {
            found.push_back({true, path.native() + " is a link, and no agent's home.",
                             "It is never followed. To remove the link: rm " + quoted(path)});
        } else if (std::find(orphans.begin(), orphans.end(), name) != orphans.end() && isCertain) {
            found.push_back({true, path.native() + " is no agent's home any more.",
                             "When you need nothing in it: rm -r " + quoted(path)});
        } else {
            found.push_back({false, path.native() + " is no agent's home as far as one can tell.",
                             "Leave it until the roster is in order; it is given to no agent."});
        }
    }
}

std::vector<AgentFinding> AgentSurvey::findings() const {
    std::vector<AgentFinding> found;
    findInRoster(found);
    findInAgents(found);
    findInHomes(found);
    std::stable_partition(found.begin(), found.end(), [](const auto& finding) { return finding.isProblem; });
    return found;
}

}  // namespace tarvo
