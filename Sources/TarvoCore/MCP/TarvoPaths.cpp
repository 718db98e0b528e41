#include "MCP/TarvoPaths.hpp"

#include <string>
#include <string_view>

namespace tarvo::TarvoPaths {
namespace {

/// Joined as text and taken apart once: the bridge asks for one of these paths at each call.
Path productFile(const Path& base, std::string_view name) {
    std::string path = base.native();
    path.append("/.fennimark/").append(productDirName);
    if (!name.empty()) path.append("/").append(name);
    return path;
}

}  // namespace

Path productDirectory(const Path& base) {
    return productFile(base, {});
}

Path mcpCredentialFile(const Path& agentHome) {
    return productFile(agentHome, "mcp.local.json");
}
Path agentCredentialFile(const Path& agentHome) {
    return productFile(agentHome, "agent.local.json");
}
Path serverDiscoveryFile(const Path& home) {
    return productFile(home, "server.local.json");
}
Path modelPriceTableFile(const Path& home) {
    return productFile(home, "model-prices.json");
}
Path updateStateFile(const Path& home) {
    return productFile(home, "update-check.json");
}
Path notificationStateFile(const Path& home) {
    return productFile(home, "notifications.json");
}
Path workManagementFile(const Path& home) {
    return productFile(home, "work-management.json");
}
Path legacyAgentCredentialFile(const Path& agentHome) {
    return agentHome / ".tarvo" / "agent.json";
}
Path legacyServerDiscoveryFile(const Path& home) {
    return home / ".tarvo" / "server.json";
}
Path telemetryDirectory(const Path& home) {
    return productFile(home, "telemetry");
}
Path telemetryQueueDirectory(const Path& home, TelemetryCategory category) {
    return telemetryDirectory(home) /
           (category == TelemetryCategory::analytics ? "analytics" : "diagnostics");
}
Path telemetryTicketsFile(const Path& home) {
    return telemetryDirectory(home) / "tickets.local.json";
}
Path telemetryEpochsFile(const Path& home) {
    return telemetryDirectory(home) / "epochs.json";
}
Path telemetryPolicyFile(const Path& home) {
    return telemetryDirectory(home) / "policy.json";
}
Path telemetryLaunchMarkerFile(const Path& home) {
    return telemetryDirectory(home) / "launch-marker.json";
}
Path telemetrySentRingFile(const Path& home) {
    return telemetryDirectory(home) / "sent.local.jsonl";
}
Path telemetryLockFile(const Path& home) {
    return telemetryDirectory(home) / ".lock";
}

}  // namespace tarvo::TarvoPaths
