#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Agents/CreationLimit.hpp"
#include "Agents/ToolPolicy.hpp"
#include "TarvoHost/HostPaths.hpp"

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

int listAgents(const HostPaths& paths, bool json);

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

int setToolPolicy(const HostPaths& paths, const std::string& tool, std::optional<ToolPolicy> policy);

}  // namespace tarvo::commands
