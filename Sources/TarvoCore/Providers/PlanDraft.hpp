#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Providers/FileSnapshot.hpp"
#include "Providers/MaterializationPlan.hpp"
#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo {

/// A plan in the making, and what the providers' planners share: how a generated file, a text shared with a
/// person and the skills are planned for. Whatever a person wrote is looked at here, and nowhere overwritten.
class PlanDraft {
  public:
    /// `snapshot` must outlive the draft.
    PlanDraft(std::string provider, const FileSnapshot& snapshot, MaterializeOptions options = {},
              std::filesystem::path projectRoot = {});

    void note(std::string text) { plan_.notes.push_back(std::move(text)); }
    void createDirectory(std::filesystem::path path);
    /// A write that holds only as long as the file still has the text that `contents` were made from.
    void writeShared(std::filesystem::path path, std::string contents, std::optional<std::string> madeFrom);

    /// Whether a file that a person wrote, or one that cannot be told from it, stands where one is to be
    /// generated.
    [[nodiscard]] bool hasUserFile(const std::filesystem::path& at) const;
    /// A file that is ours as a whole, in a place without a user's file. With links preferred, a link to its
    /// source.
    void generate(const std::filesystem::path& path, std::string text,
                  const std::optional<std::filesystem::path>& source);

    /// How a generated file names its source: one within the project by the way from the project's root, so
    /// that the file is the same on every machine and tells nobody's home.
    [[nodiscard]] std::optional<std::filesystem::path> namedSource(
        const std::optional<std::filesystem::path>& source) const;

    /// The managed block of a Markdown file that a person may have text in.
    void mergeBlock(const std::filesystem::path& path, std::string body);

    /// A `SKILL.md` for each skill, each in a directory of its own below `skillsRoot`.
    void addSkills(const std::filesystem::path& skillsRoot, const std::vector<ProviderSkill>& skills);

    [[nodiscard]] MaterializationPlan finish() && { return std::move(plan_); }

    /// Whether a definition's key can be a name in a directory. Keys come from repositories that nobody
    /// vouches for.
    [[nodiscard]] static bool isFileName(std::string_view key);

  private:
    MaterializationPlan plan_;
    const FileSnapshot& snapshot_;
    MaterializeOptions options_;
    std::filesystem::path projectRoot_;
};

}  // namespace tarvo
