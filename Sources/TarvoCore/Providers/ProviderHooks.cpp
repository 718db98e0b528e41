#include "Providers/ProviderHooks.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tarvo {
namespace {

using Support = HookCapability::Support;

constexpr std::string_view registeredByMerge =
    "Registered by TARVO via a non-destructive merge into .claude/settings.json.";

/// A command hook has this many seconds before Claude Code gives up on it.
constexpr int hookTimeoutSeconds = 10;

JSONValue managedEntry(std::string_view emitScriptPath) {
    return JSONObject{{"matcher", "*"},
                      {"hooks", JSONArray{JSONObject{{"type", "command"},
                                                     {"command", emitScriptPath},
                                                     {"timeout", hookTimeoutSeconds},
                                                     {"statusMessage", ProviderHooks::managedTag}}}}};
}

bool hasTag(const JSONValue& value) {
    const auto* message = value["statusMessage"];
    const auto* text = message != nullptr ? message->stringValue() : nullptr;
    return text != nullptr && *text == ProviderHooks::managedTag;
}

bool isManagedEntry(const JSONValue& entry) {
    if (hasTag(entry)) return true;
    const auto* hooks = entry["hooks"];
    const auto* list = hooks != nullptr ? hooks->arrayValue() : nullptr;
    return list != nullptr && std::any_of(list->begin(), list->end(), hasTag);
}

/// The entries of an event that are not ours.
JSONArray othersOf(const JSONValue& entries) {
    JSONArray others;
    if (const auto* list = entries.arrayValue())
        std::remove_copy_if(list->begin(), list->end(), std::back_inserter(others), isManagedEntry);
    return others;
}

/// Empty for what is no object.
JSONObject objectIn(const JSONValue* value) {
    const auto* object = value != nullptr ? value->objectValue() : nullptr;
    return object != nullptr ? *object : JSONObject();
}

}  // namespace

const std::array<HookCapability, 8> ProviderHooks::capabilityMatrix{{
    {FennimarkHookPoint::preExec, "claude", "Claude Code", Support::supported,
     "settings.json hooks → PreToolUse", registeredByMerge},
    {FennimarkHookPoint::postExec, "claude", "Claude Code", Support::supported,
     "settings.json hooks → PostToolUse", registeredByMerge},
    {FennimarkHookPoint::onError, "claude", "Claude Code", Support::supported,
     "settings.json hooks → PostToolUseFailure", registeredByMerge},
    {FennimarkHookPoint::onAgentAttach, "claude", "Claude Code", Support::supported,
     "settings.json hooks → SubagentStart", registeredByMerge},
    {FennimarkHookPoint::preExec, "codex", "Codex", Support::experimental,
     "config.toml [hooks] → PreToolUse (features.hooks)",
     "Experimental and off by default; enable features.hooks in ~/.codex/config.toml. TARVO does not write "
     "global Codex config."},
    {FennimarkHookPoint::postExec, "codex", "Codex", Support::experimental,
     "config.toml [hooks] → PostToolUse (features.hooks)",
     "Experimental; see capability doc for the exact [hooks] snippet."},
    {FennimarkHookPoint::onError, "codex", "Codex", Support::unsupported, "none (no per-tool failure hook)",
     "Codex has no tool-failure hook. The coarse `notify` program only fires on turn-level notifications, "
     "not per-tool errors — not equivalent, so mapped as unsupported."},
    {FennimarkHookPoint::onAgentAttach, "codex", "Codex", Support::experimental,
     "config.toml [hooks] → SubagentStart (features.hooks)",
     "Experimental; also approximated coarsely by the `notify` program on session start."},
}};

std::string ProviderHooks::capabilityMarkdownTable() {
    std::string table =
        "| Hook point | Provider | Support | Mechanism | Notes |\n"
        "|---|---|---|---|---|";
    for (const auto& row : capabilityMatrix) {
        table += "\n|";
        for (const auto cell :
             {wireWord(row.point), row.providerName, wireWord(row.support), row.mechanism, row.note}) {
            table += ' ';
            table += cell;
            table += " |";
        }
    }
    return table;
}

JSONObject ProviderHooks::claudeHooksBlock(std::string_view emitScriptPath) {
    JSONObject block;
    for (const auto point : allFennimarkHookPoints)
        block.set(claudeEvent(point), JSONArray{managedEntry(emitScriptPath)});
    return block;
}

JSONValue ProviderHooks::mergeClaudeSettings(const JSONValue& existing, std::string_view emitScriptPath) {
    JSONObject hooks;
    for (const auto& [event, entries] : objectIn(existing["hooks"])) {
        if (auto others = othersOf(entries); !others.empty()) hooks.set(event, std::move(others));
    }
    for (const auto& [event, managed] : claudeHooksBlock(emitScriptPath)) {
        const auto* present = hooks.find(event);
        auto entries = present != nullptr ? *present->arrayValue() : JSONArray{};
        entries.insert(entries.end(), managed.arrayValue()->begin(), managed.arrayValue()->end());
        hooks.set(event, std::move(entries));
    }
    auto root = objectIn(&existing);
    root.set("hooks", std::move(hooks));
    return root;
}

bool ProviderHooks::holdForeignHook(const JSONValue& entries) {
    const auto isMixed = [](const JSONValue& entry) {
        const auto* hooks = entry["hooks"];
        const auto* list = hooks != nullptr ? hooks->arrayValue() : nullptr;
        return list != nullptr && isManagedEntry(entry) && !std::all_of(list->begin(), list->end(), hasTag);
    };
    const auto* list = entries.arrayValue();
    return list != nullptr && std::any_of(list->begin(), list->end(), isMixed);
}

std::string ProviderHooks::codexConfigSnippet(std::string_view emitScriptPath) {
    std::string snippet =
        "# Fennimark / TARVO — optional Codex lifecycle hooks (experimental).\n"
        "# Codex has no project-scoped, non-destructive hooks file like Claude Code's\n"
        "# settings.json, so TARVO does not write this for you. Add it manually to\n"
        "# ~/.codex/config.toml to route Codex lifecycle events at the TARVO emitter:\n"
        "[features]\n"
        "hooks = true\n"
        "\n"
        "[[hooks.PreToolUse]]\n"
        "command = \"";
    snippet += emitScriptPath;
    snippet +=
        "\"\n"
        "\n"
        "[[hooks.PostToolUse]]\n"
        "command = \"";
    snippet += emitScriptPath;
    snippet +=
        "\"\n"
        "\n"
        "[[hooks.SubagentStart]]\n"
        "command = \"";
    snippet += emitScriptPath;
    snippet += '"';
    return snippet;
}

}  // namespace tarvo
