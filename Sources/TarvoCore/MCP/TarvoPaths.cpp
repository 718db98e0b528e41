#include "MCP/TarvoPaths.hpp"

namespace tarvo::TarvoPaths {

Path productDirectory(const Path& base) {
    return base / (std::string(".fennimark/") + productDirName);
}

Path mcpCredentialFile(const Path& agentHome) {
    return productDirectory(agentHome) / "mcp.local.json";
}
Path agentCredentialFile(const Path& agentHome) {
    return productDirectory(agentHome) / "agent.local.json";
}
Path serverDiscoveryFile(const Path& home) {
    return productDirectory(home) / "server.local.json";
}
Path modelPriceTableFile(const Path& home) {
    return productDirectory(home) / "model-prices.json";
}
Path updateStateFile(const Path& home) {
    return productDirectory(home) / "update-check.json";
}
Path notificationStateFile(const Path& home) {
    return productDirectory(home) / "notifications.json";
}
Path workManagementFile(const Path& home) {
    return productDirectory(home) / "work-management.json";
}
Path legacyAgentCredentialFile(const Path& agentHome) {
    return agentHome / ".tarvo" / "agent.json";
}
Path legacyServerDiscoveryFile(const Path& home) {
    return home / ".tarvo" / "server.json";
}
Path telemetryDirectory(const Path& home) {
    return productDirectory(home) / "telemetry";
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
