#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "Providers/MaterializationPlan.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo {

using CreateDirectory = PlannedFileOperation::CreateDirectory;
using WriteFile = PlannedFileOperation::WriteFile;
using Symlink = PlannedFileOperation::Symlink;

inline ProviderAgent sampleAgent(const std::string& stem, const std::string& description = "Does things") {
    ProviderAgent agent{stem, {}, ResolutionTier::projectLocal, "/p/.fennimark/agents/" + stem + ".md"};
    agent.definition.name = stem;
    agent.definition.description = description;
    agent.definition.systemPrompt = "You are " + stem + ".";
    return agent;
}

inline ProviderSkill sampleSkill(const std::string& name) {
    ProviderSkill skill{
        name, {}, ResolutionTier::personal, "/home/u/.fennimark/skills/" + name + "/SKILL.md"};
    skill.definition.name = name;
    skill.definition.description = "Knows " + name;
    skill.definition.body = "Steps.";
    return skill;
}

inline ProviderMemoryFile sampleMemory(const std::string& filename, const std::string& text) {
    return {filename, text, text.size(), {{1, "Project-local", "/p/.fennimark/memory/" + filename, 0}}};
}

inline ProviderResolvedInput emptyInput() {
    ProviderResolvedInput input;
    input.cwd = "/p/sub";
    input.projectRoot = "/p";
    return input;
}

/// "mkdir /a", "write /a/b.md", "symlink /a/c.md": what a plan does, at a glance.
inline std::vector<std::string> outline(const MaterializationPlan& plan) {
    std::vector<std::string> lines;
    for (const auto& operation : plan.operations) {
        if (const auto* made = std::get_if<CreateDirectory>(&operation.step))
            lines.push_back("mkdir " + made->path.native());
        if (const auto* written = std::get_if<WriteFile>(&operation.step))
            lines.push_back("write " + written->path.native());
        if (const auto* link = std::get_if<Symlink>(&operation.step))
            lines.push_back("symlink " + link->path.native());
    }
    return lines;
}

/// The write of that path; a test that asks for one that is not planned fails by the exception.
inline const WriteFile& writeTo(const MaterializationPlan& plan, const std::filesystem::path& path) {
    for (const auto& operation : plan.operations) {
        const auto* written = std::get_if<WriteFile>(&operation.step);
        if (written != nullptr && written->path == path) return *written;
    }
    throw std::out_of_range("no write to " + path.native());
}

}  // namespace tarvo
