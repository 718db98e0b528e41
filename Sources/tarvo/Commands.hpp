#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Agents/CreationLimit.hpp"
#include "Agents/ToolPolicy.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/ProjectMaterializer.hpp"

/// The operator's commands. Each prints to standard output, its troubles to standard error, and gives the
/// program's exit status.
namespace tarvo::commands {

inline constexpr int succeeded = 0;
/// The command was understood and could not be done.
inline constexpr int failed = 1;
/// The command line itself was wrong.
inline constexpr int misused = 2;
/// No host runs for this home.
inline constexpr int hostMissing = 3;

struct ServeOptions {
    std::uint16_t port = 0;
};
int serve(const HostPaths& paths, const ServeOptions& options);

int status(const HostPaths& paths, bool json);

int listApprovals(const HostPaths& paths, bool json);
/// Prints the open requests anew whenever they change, until the host ends.
int watchApprovals(const HostPaths& paths, bool json);
int decideApproval(const HostPaths& paths, const std::string& id, bool approve);

int listPlans(const HostPaths& paths, bool json);
/// `action` is "cancel", "rollback" or "dismiss".
int changePlan(const HostPaths& paths, const std::string& action, const std::string& id);

struct AuditOptions {
    bool json = false;
    /// The newest so many; 0 for all.
    std::size_t last = 0;
};
int audit(const HostPaths& paths, const AuditOptions& options);

int listTools(const HostPaths& paths, bool json);
int enableTool(const HostPaths& paths, const std::string& tool, const std::string& agent, bool enabled);
int listLimits(const HostPaths& paths, bool json);
struct LimitOptions {
    CreatableResource resource = CreatableResource::session;
    /// What is not given stays as it is.
    std::optional<std::int64_t> rate;
    std::optional<std::int64_t> seconds;
    std::optional<std::int64_t> cap;
};
int setLimit(const HostPaths& paths, const LimitOptions& options);

/// What all commands on a project share: its layers beside those on the disk, and how its files are made.
struct ProjectOptions {
    std::filesystem::path orgLayer;
    std::filesystem::path builtinLayer;
    std::string emitScript;
    bool prefersSymlinks = false;
};
/// Why hooks cannot run that script; empty when they can.
std::string emitScriptProblem(const std::string& path);
/// The project is the one that the working directory lies in.
ProjectMaterializer projectMaterializer(const HostPaths& paths, const ProjectOptions& options);

struct InitOptions {
    /// Empty: the root of the project.
    std::filesystem::path directory;
    /// The layer of the home directory, which every project sees.
    bool isPersonal = false;
    bool assumesYes = false;
};
int init(const HostPaths& paths, const InitOptions& options);

struct DoctorOptions {
    ProjectOptions project;
    bool json = false;
    bool showsPlan = false;
    bool showsSettings = false;
};
/// Fails when something in the configuration is in error.
int doctor(const HostPaths& paths, const DoctorOptions& options);

struct MaterializeCommandOptions {
    ProjectOptions project;
    bool json = false;
    bool isDryRun = false;
    /// What earlier runs left over goes.
    bool prunes = false;
};
/// Fails when a file could not be brought into line; the others are all the same.
int materialize(const HostPaths& paths, const MaterializeCommandOptions& options);
/// The same again at every change of a source, until it is told to stop.
int watchProject(const HostPaths& paths, const MaterializeCommandOptions& options);

int listProviders(const HostPaths& paths, bool json);
/// Which providers tell of which hook point, as a Markdown table.
int listHooks();
struct ConnectOptions {
    std::string provider;
    /// Empty: the installed one.
    std::filesystem::path bridge;
};
int connectProvider(const HostPaths& paths, const ConnectOptions& options);
int disconnectProvider(const HostPaths& paths, const std::string& provider);

int setToolPolicy(const HostPaths& paths, const std::string& tool, std::optional<ToolPolicy> policy);

}  // namespace tarvo::commands
