#pragma once

#include <cstddef>
#include <string_view>

namespace tarvo {

/// The names inside a `.fennimark` directory.
namespace FennimarkScaffold {

/// The configuration directory of a layer.
inline constexpr std::string_view directoryName = ".fennimark";
/// Agent definitions, one file each, extension exactly "md".
inline constexpr std::string_view agentsDirName = "agents";
/// One sub-directory for each skill.
inline constexpr std::string_view skillsDirName = "skills";
/// A skill's definition inside its sub-directory.
inline constexpr std::string_view skillManifestFileName = "SKILL.md";
/// Prose files, extension exactly "md".
inline constexpr std::string_view memoryDirName = "memory";
inline constexpr std::string_view settingsFileName = "settings.json";
/// The personal overlay, read after the shared settings.
inline constexpr std::string_view localSettingsFileName = "settings.local.json";

// Names that are kept for whoever sets a project up; resolving a configuration does not read them.
inline constexpr std::string_view rulesFileName = "rules.md";
inline constexpr std::string_view dataMapFileName = "data-map.md";
inline constexpr std::string_view hooksDirName = "hooks";

/// The file or directory whose presence ends the walk upwards.
inline constexpr std::string_view defaultProjectRootMarker = ".git";
/// Bytes of UTF-8 above which a memory file earns a warning.
inline constexpr std::size_t defaultProseByteCap = 32768;

/// What a new `.fennimark/.gitignore` holds, to the byte.
inline constexpr std::string_view gitignoreTemplate =
    "# Fennimark configuration — committed and shared with the team.\n"
    "# Personal and secret overlays stay local to your machine.\n"
    "\n"
    "# Ignore personal/secret settings overlays…\n"
    "settings.local.json\n"
    "*.local.json\n"
    "*.local.*\n"
    "\n"
    "# …but keep the shared, team-committed configuration tracked.\n"
    "!settings.json\n"
    "!agents/\n"
    "!skills/\n"
    "!memory/\n"
    "!hooks/";
static_assert(gitignoreTemplate.size() == 329);

}  // namespace FennimarkScaffold
}  // namespace tarvo
