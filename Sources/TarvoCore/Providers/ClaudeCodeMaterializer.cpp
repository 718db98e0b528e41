#include "Providers/ClaudeCodeMaterializer.hpp"

#include <fmt/format.h>

#include "Providers/ContextBody.hpp"
#include "Providers/PlanDraft.hpp"
#include "Providers/ProviderHooks.hpp"
#include "Providers/ProviderJSON.hpp"
#include "Providers/ProviderRendering.hpp"
#include "Providers/SharedJSONFile.hpp"
#include "Text/TerminalText.hpp"

namespace tarvo {
namespace {

/// Empty when there is nothing to say.
std::string memoryBody(const ProviderResolvedInput& input) {
    if (input.memoryFiles.empty() && input.agents.empty()) return {};
    ContextBody body(input);
    if (!input.agents.empty()) {
        body.section(
            "## Available Fennimark agents",
            "Materialized as Claude Code subagents in `.claude/agents/` — delegate to them by name:");
        for (const auto& agent : input.agents)
            body.item(agent.definition.name, {" (`", agent.stem, "`): ", agent.definition.description});
    }
    return std::move(body).finish();
}

void addAgents(PlanDraft& draft, const ProviderResolvedInput& input) {
    if (input.agents.empty()) return;
    const auto directory = input.projectRoot / ".claude" / "agents";
    draft.createDirectory(directory);
    for (const auto& [stem, definition, tier, sourcePath] : input.agents) {
        if (!PlanDraft::isFileName(stem)) {
            draft.note(
                fmt::format("Skipped agent '{}': its name cannot be used as a file name.", onOneLine(stem)));
            continue;
        }
        const auto target = directory / (stem + ".md");
        if (draft.hasUserFile(target)) {
            draft.note(
                fmt::format("Skipped agent '{0}': a non-managed .claude/agents/{0}.md already exists "
                            "(left untouched).",
                            onOneLine(stem)));
            continue;
        }
        draft.generate(target, ProviderRendering::agentMarkdown(definition, draft.namedSource(sourcePath)),
                       sourcePath);
    }
}

/// Why registering the script would take something from a person's settings, if it would.
std::optional<std::string> lossByRegistering(const SharedJSONFile& settings) {
    constexpr std::string_view toAvoidIt = "; skipped hook registration to avoid overwriting it.";
    if (!settings.canBeRewritten())
        return fmt::format("`.claude/settings.json` holds a number that writing it again would change{}",
                           toAvoidIt);
    const auto* hooks = settings.root.find("hooks");
    if (hooks == nullptr || SharedJSONFile::holdsNothing(*hooks)) return std::nullopt;
    const auto* events = hooks->objectValue();
    if (events == nullptr)
        return fmt::format("`.claude/settings.json` holds `hooks` that are not an object{}", toAvoidIt);
    for (const auto& [event, entries] : *events) {
        if (entries.arrayValue() == nullptr && !SharedJSONFile::holdsNothing(entries))
            return fmt::format("`.claude/settings.json` holds hooks for {} that are not a list{}", event,
                               toAvoidIt);
        if (ProviderHooks::holdForeignHook(entries))
            return fmt::format("`.claude/settings.json` holds another hook inside the managed entry for {}{}",
                               event, toAvoidIt);
    }
    return std::nullopt;
}

void registerHooks(PlanDraft& draft, const std::filesystem::path& settingsFile, const FileSnapshot& snapshot,
                   std::string_view emitScriptPath) {
    auto settings = SharedJSONFile::read(settingsFile, snapshot);
    if (!settings)
        return draft.note(
            "`.claude/settings.json` exists but is not valid JSON; skipped hook registration to avoid "
            "overwriting it.");
    if (auto loss = lossByRegistering(*settings)) return draft.note(*std::move(loss));
    const auto merged = ProviderHooks::mergeClaudeSettings(std::move(settings->root), emitScriptPath);
    draft.writeShared(settingsFile, ProviderJSON::serialize(merged, true) + "\n", std::move(settings->text));
}

}  // namespace

MaterializationPlan ClaudeCodeMaterializer::plan(const ProviderResolvedInput& input,
                                                 const FileSnapshot& snapshot,
                                                 const MaterializeOptions& options,
                                                 const std::optional<std::string>& emitScriptPath) {
    PlanDraft draft("Claude Code", snapshot, options, input.projectRoot);
    addAgents(draft, input);
    draft.addSkills(input.projectRoot / ".claude" / "skills", input.skills);
    if (auto body = memoryBody(input); !body.empty())
        draft.mergeBlock(input.projectRoot / "CLAUDE.md", std::move(body));
    if (emitScriptPath) {
        registerHooks(draft, input.projectRoot / ".claude" / "settings.json", snapshot, *emitScriptPath);
    } else {
        draft.note(
            "No session emit-script path supplied; skipped .claude/settings.json hook registration (see "
            "capability doc).");
    }
    return std::move(draft).finish();
}

}  // namespace tarvo
