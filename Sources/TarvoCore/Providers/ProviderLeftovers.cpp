#include "Providers/ProviderLeftovers.hpp"

#include <algorithm>
#include <cerrno>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "Agents/Frontmatter.hpp"
#include "Configuration/FennimarkMarkers.hpp"
#include "Configuration/FennimarkScaffold.hpp"
#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Configuration/MarkerBlockMerge.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

std::set<std::string> targetsOf(const std::vector<MaterializationExecutor::Outcome>& outcomes) {
    std::set<std::string> targets;
    for (const auto& outcome : outcomes) {
        for (const auto* paths : {&outcome.applied, &outcome.skipped, &outcome.failed})
            targets.insert(paths->begin(), paths->end());
    }
    return targets;
}

/// A link as an earlier run made it, to a source that there is no more.
bool leadsToALostSource(const RootDirectory& root, const Path& name) {
    const auto target = root.readLink(name);
    if (!target) return false;
    const auto whole = (root.path() / name).parent_path() / *target;
    const bool isOurs =
        std::find(whole.begin(), whole.end(), Path(FennimarkScaffold::directoryName)) != whole.end();
    std::error_code failed;
    return isOurs && !std::filesystem::exists(whole, failed) && !failed;
}

/// Stricter than what a run may replace in the very place where it generates: here it is the file that tells,
/// so only the form that we write counts, the managed line right behind the header.
bool isAsGenerated(std::string_view text) {
    constexpr auto line =
        FennimarkMarkers::managedHeader.substr(0, FennimarkMarkers::managedHeader.find('.'));
    const auto [fields, body] = Frontmatter::parse(text);
    return body.size() < text.size() && body.starts_with(line);
}

/// A generated file, looked at and found to be one; the sight is for its removal.
std::optional<RootDirectory::Sight> generatedFile(const RootDirectory& root, const Path& name) {
    const auto file = root.openFile(name);
    if (!file) {
        if (file.error().code != ELOOP || !leadsToALostSource(root, name)) return std::nullopt;
        const auto sight = root.look(name);
        return sight ? std::optional(*sight) : std::nullopt;
    }
    const auto text = file->read(LiveFennimarkFileSystem::maxFileBytes);
    if (!text || !isAsGenerated(*text)) return std::nullopt;
    return file->sight();
}

/// A shared file without its block.
struct Freed {
    RootDirectory::Sight sight;
    std::string content;
};

std::optional<Freed> freedOfBlock(const RootDirectory& root, const Path& name) {
    const auto file = root.openFile(name);
    const auto text = file ? file->read(LiveFennimarkFileSystem::maxFileBytes) : failure(file.error());
    if (!text) return std::nullopt;
    auto removed = MarkerBlockMerge::removeBlock(*text);
    if (!removed.changed) return std::nullopt;
    auto& content = removed.content;
    // A block at the end was set apart by an empty line and a line end of ours.
    const bool stoodAtTheEnd = text->ends_with(std::string(FennimarkMarkers::end) + "\n");
    if (stoodAtTheEnd && content.ends_with("\n\n\n")) content.resize(content.size() - 2);
    return Freed{file->sight(), std::move(content)};
}

Result<bool, FileError> removeOne(const ProviderLeftovers::Leftover& leftover, const Path& name,
                                  const RootDirectory& root) {
    if (leftover.kind == ProviderLeftovers::Leftover::Kind::block) {
        const auto freed = freedOfBlock(root, name);
        if (!freed) return false;
        const auto done = freed->content.empty() ? root.remove(name, freed->sight)
                                                 : root.write(name, freed->content, 0644, freed->sight);
        return done.map([] { return true; });
    }
    const auto sight = generatedFile(root, name);
    if (!sight) return false;
    if (auto removed = root.remove(name, *sight); !removed) return failure(removed.error());
    if (name.filename() == FennimarkScaffold::skillManifestFileName) {
        const auto emptied = root.removeEmptyDirectory(name.parent_path());
        if (!emptied && emptied.error().code != ENOTEMPTY) return failure(emptied.error());
    }
    return true;
}

}  // namespace

std::vector<ProviderLeftovers::Leftover> ProviderLeftovers::find(
    const std::vector<MaterializationExecutor::Outcome>& outcomes, const RootDirectory& root) {
    const auto targets = targetsOf(outcomes);
    const auto& disk = FennimarkFileSystem::live();
    std::vector<Leftover> leftovers;
    const auto addFile = [&](const Path& path) {
        const auto name = root.relative(path);
        if (name && !targets.contains(path.native()) && generatedFile(root, *name))
            leftovers.push_back({path});
    };
    for (const auto& file : disk.listFiles(root.path() / ".claude" / "agents")) {
        if (file.extension() == ".md") addFile(file);
    }
    for (const auto* provider : {".claude", ".agents"}) {
        for (const auto& skill : disk.listDirectories(root.path() / provider / "skills"))
            addFile(skill / FennimarkScaffold::skillManifestFileName);
    }
    for (const auto* name : {"CLAUDE.md", "AGENTS.md", "AGENTS.override.md"}) {
        const auto path = root.path() / name;
        if (!targets.contains(path.native()) && freedOfBlock(root, name))
            leftovers.push_back({path, ProviderLeftovers::Leftover::Kind::block});
    }
    return leftovers;
}

MaterializationExecutor::Outcome ProviderLeftovers::remove(const std::vector<Leftover>& leftovers,
                                                           const RootDirectory& root) {
    MaterializationExecutor::Outcome outcome;
    for (const auto& leftover : leftovers) {
        const auto name = root.relative(leftover.path);
        const auto removed = name ? removeOne(leftover, *name, root) : false;
        if (!removed) {
            outcome.failed.push_back(leftover.path.native());
            outcome.notes.push_back("Could not remove " + leftover.path.native() + ": " +
                                    std::generic_category().message(removed.error().code));
        } else {
            (*removed ? outcome.applied : outcome.skipped).push_back(leftover.path.native());
        }
    }
    return outcome;
}

}  // namespace tarvo
