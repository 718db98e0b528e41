#pragma once

#include <array>
#include <string>
#include <string_view>

#include "Configuration/FennimarkMarkers.hpp"
#include "JSON/JSONValue.hpp"
#include "Providers/HookCapability.hpp"

namespace tarvo {

/// Which hooks the providers have, and how the session's emit script is registered with them.
namespace ProviderHooks {

/// The `statusMessage` of what is ours in a person's settings.
inline constexpr std::string_view managedTag = FennimarkMarkers::managedSentinel;

/// Claude Code's rows first.
extern const std::array<HookCapability, 8> capabilityMatrix;

/// The matrix as a Markdown table; no line feed after the last row.
[[nodiscard]] std::string capabilityMarkdownTable();

/// The `hooks` object that registers the script for every hook point.
[[nodiscard]] JSONObject claudeHooksBlock(std::string_view emitScriptPath);

/// The settings with the script registered once for every hook point, behind the person's own entries; what
/// an earlier run registered is gone. Whatever is not an object where one belongs counts as an empty one,
/// whatever is not an array as an empty one: whoever must not lose it looks before.
[[nodiscard]] JSONValue mergeClaudeSettings(const JSONValue& existing, std::string_view emitScriptPath);

/// What a person may add to the global Codex configuration by hand.
/// Whether an entry of ours among these has been given another hook, which replacing the entry would lose.
[[nodiscard]] bool holdForeignHook(const JSONValue& entries);

[[nodiscard]] std::string codexConfigSnippet(std::string_view emitScriptPath);

}  // namespace ProviderHooks
}  // namespace tarvo
