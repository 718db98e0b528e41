#include "Providers/CodexMaterializer.hpp"

#include <fmt/format.h>

#include <utility>

#include "Providers/ContextBody.hpp"
#include "Providers/PlanDraft.hpp"
#include "Providers/ProviderHooks.hpp"

namespace tarvo {
namespace {

/// Empty when there is nothing to say.
std::string instructionBody(const ProviderResolvedInput& input) {
    if (input.memoryFiles.empty() && input.agents.empty() && input.skills.empty()) return {};
    ContextBody body(input);
    if (!input.agents.empty()) {
        body.section("## Fennimark agents",
                     "Defined in `.fennimark/agents/`. Codex has no subagent registry, so use these as role "
                     "guidance:");
        for (const auto& [stem, definition, tier, sourcePath] : input.agents) {
            const auto source = sourcePath ? " — `" + sourcePath->filename().native() + "`" : std::string();
            body.item(definition.name, {" (`", stem, "`): ", definition.description, source});
        }
    }
    if (!input.skills.empty()) {
        body.section("## Fennimark skills", "Available in `.agents/skills/` (Codex native skill discovery):");
        for (const auto& skill : input.skills) body.item(skill.name, {": ", skill.definition.description});
    }
    return std::move(body).finish();
}

void addInstructions(PlanDraft& draft, const ProviderResolvedInput& input, const FileSnapshot& snapshot) {
    auto body = instructionBody(input);
    if (body.empty()) return;
    const auto override = input.projectRoot / "AGENTS.override.md";
    if (!snapshot.fileExists(override))
        return draft.mergeBlock(input.projectRoot / "AGENTS.md", std::move(body));
    if (snapshot.readFile(override))
        draft.note(
            "Contributed into the existing AGENTS.override.md — Codex reads the override and skips AGENTS.md "
            "in this directory.");
    draft.mergeBlock(override, std::move(body));
}

}  // namespace

MaterializationPlan CodexMaterializer::plan(const ProviderResolvedInput& input, const FileSnapshot& snapshot,
                                            const MaterializeOptions& options,
                                            const std::optional<std::string>& emitScriptPath) {
    PlanDraft draft("Codex", snapshot, options, input.projectRoot);
    addInstructions(draft, input, snapshot);
    draft.addSkills(input.projectRoot / ".agents" / "skills", input.skills);
    if (!input.agents.empty())
        draft.note(
            fmt::format("Codex has no subagent-file registry; {} Fennimark agent(s) are contributed as "
                        "instructions in the AGENTS section (invocation differs from Claude Code "
                        "subagents).",
                        input.agents.size()));
    if (emitScriptPath)
        draft.note(
            "Codex lifecycle hooks are experimental and global (~/.codex/config.toml [hooks]); TARVO does "
            "not write global Codex config. Opt-in snippet:\n" +
            ProviderHooks::codexConfigSnippet(*emitScriptPath));
    return std::move(draft).finish();
}

}  // namespace tarvo
