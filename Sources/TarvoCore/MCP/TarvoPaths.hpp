#pragma once

#include <filesystem>

/// The well-known files of the system below a home directory. Pure: nothing here touches the disk.
///
/// The suffix `.local` marks files that hold secrets of this machine and never travel with a project.
namespace tarvo::TarvoPaths {

using Path = std::filesystem::path;

inline constexpr const char* productDirName = "tarvo";

enum class TelemetryCategory { analytics, diagnostics };

/// `base/.fennimark/tarvo`
Path productDirectory(const Path& base);

Path mcpCredentialFile(const Path& agentHome);
Path agentCredentialFile(const Path& agentHome);
Path serverDiscoveryFile(const Path& home);
Path modelPriceTableFile(const Path& home);
Path updateStateFile(const Path& home);
Path notificationStateFile(const Path& home);
Path workManagementFile(const Path& home);
/// Where credentials lay before they moved, so that old files can be found.
Path legacyAgentCredentialFile(const Path& agentHome);
Path legacyServerDiscoveryFile(const Path& home);
Path telemetryDirectory(const Path& home);
Path telemetryQueueDirectory(const Path& home, TelemetryCategory category);
Path telemetryTicketsFile(const Path& home);
Path telemetryEpochsFile(const Path& home);
Path telemetryPolicyFile(const Path& home);
Path telemetryLaunchMarkerFile(const Path& home);
Path telemetrySentRingFile(const Path& home);
Path telemetryLockFile(const Path& home);

}  // namespace tarvo::TarvoPaths
