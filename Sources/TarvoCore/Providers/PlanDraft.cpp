#include "Providers/PlanDraft.hpp"

#include <fmt/format.h>

#include "Configuration/FennimarkScaffold.hpp"
#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Configuration/MarkerBlockMerge.hpp"
#include "Providers/ManagedArtifact.hpp"
#include "Providers/ProviderRendering.hpp"
#include "Text/TerminalText.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

/// What is longer, the next run could not read.
constexpr const char* tooLong = ": would become longer than 64 MiB; left untouched.";

/// Names and paths need not be UTF-8, but a file that is not could not be read, and so not be renewed, by the
/// next run.
std::string asUTF8(std::string text) {
    return isValidUTF8(text) ? std::move(text) : repaired(text);
}

}  // namespace

PlanDraft::PlanDraft(std::string provider, const FileSnapshot& snapshot, MaterializeOptions options,
                     std::filesystem::path projectRoot)
    : snapshot_(snapshot), options_(options), projectRoot_(std::move(projectRoot)) {
    plan_.provider = std::move(provider);
}

void PlanDraft::createDirectory(std::filesystem::path path) {
    plan_.operations.push_back({PlannedFileOperation::CreateDirectory{std::move(path)}});
}

void PlanDraft::writeShared(std::filesystem::path path, std::string contents,
                            std::optional<std::string> madeFrom) {
    plan_.operations.push_back({PlannedFileOperation::WriteFile{
        std::move(path), std::move(contents), {WriteCondition::SameText{std::move(madeFrom)}}}});
}

bool PlanDraft::hasUserFile(const std::filesystem::path& at) const {
    return ManagedArtifact::disposition(at, snapshot_) == ManagedArtifact::Disposition::skipUserFile;
}

void PlanDraft::generate(const std::filesystem::path& path, std::string text,
                         const std::optional<std::filesystem::path>& source) {
    text = asUTF8(std::move(text));
    if (text.size() > LiveFennimarkFileSystem::maxFileBytes) return note(onOneLine(path.native()) + tooLong);
    if (options_.preferSymlinks && source) {
        plan_.operations.push_back({PlannedFileOperation::Symlink{path, *source, std::move(text)}});
    } else {
        plan_.operations.push_back(
            {PlannedFileOperation::WriteFile{path, std::move(text), {WriteCondition::NoUserFile{}}}});
    }
}

std::optional<std::filesystem::path> PlanDraft::namedSource(
    const std::optional<std::filesystem::path>& source) const {
    if (!source) return std::nullopt;
    const std::string_view whole = source->native();
    const std::string_view root = projectRoot_.native();
    const bool isWithin =
        !root.empty() && whole.starts_with(root) && whole.substr(root.size()).starts_with('/');
    return isWithin ? std::filesystem::path(whole.substr(root.size() + 1)) : *source;
}

void PlanDraft::mergeBlock(const std::filesystem::path& path, std::string body) {
    const auto name = path.filename().string();
    const auto existing = snapshot_.readFile(path);
    if (!existing && snapshot_.fileExists(path)) {
        note(name + ": exists but could not be read as UTF-8 text; left untouched.");
        return;
    }
    auto merged = MarkerBlockMerge::merge(existing, asUTF8(std::move(body)));
    const bool isTooLong = merged.content.size() > LiveFennimarkFileSystem::maxFileBytes;
    if (merged.note) note(name + ": " + *merged.note);
    if (isTooLong) note(name + tooLong);
    if (merged.note || isTooLong) {
        // A link would be replaced by a file even so.
        if (!existing || snapshot_.isSymlink(path)) return;
        merged.content = *existing;
    }
    writeShared(path, std::move(merged.content),
                existing ? std::optional<std::string>(*existing) : std::nullopt);
}

void PlanDraft::addSkills(const std::filesystem::path& skillsRoot, const std::vector<ProviderSkill>& skills) {
    if (skills.empty()) return;
    createDirectory(skillsRoot);
    for (const auto& skill : skills) {
        if (!isFileName(skill.name)) {
            note(fmt::format("Skipped skill '{}': its name cannot be used as a directory name.",
                             onOneLine(skill.name)));
            continue;
        }
        const auto directory = skillsRoot / skill.name;
        const auto target = directory / FennimarkScaffold::skillManifestFileName;
        if (hasUserFile(target)) {
            note(fmt::format(
                "Skipped skill '{}': a non-managed SKILL.md already exists at {} (left untouched).",
                onOneLine(skill.name), onOneLine(target.native())));
            continue;
        }
        createDirectory(directory);
        generate(target, ProviderRendering::skillMarkdown(skill.definition, namedSource(skill.sourcePath)),
                 skill.sourcePath);
    }
    note(
        "Skills materialize SKILL.md only; supporting files (scripts/, references/, assets/) are a follow-up "
        "(Phase 4).");
}

bool PlanDraft::isFileName(std::string_view key) {
    return !key.empty() && key != "." && key != ".." &&
           key.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

}  // namespace tarvo
