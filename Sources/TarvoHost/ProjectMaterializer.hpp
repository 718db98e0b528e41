#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "Providers/FennimarkProviderMaterializer.hpp"
#include "Providers/ProviderLeftovers.hpp"
#include "TarvoHost/ProjectSources.hpp"

namespace tarvo {

/// Brings the configuration of a project into the files that each provider reads, on this machine's disk.
/// Stateless; several may work at once on different projects.
class ProjectMaterializer {
  public:
    struct Setup {
        /// The home whose personal layer counts, and into which nothing is ever generated.
        std::filesystem::path home{};
        /// Directories laid out like a `.fennimark`: what the organisation lays down, and what is built in.
        std::optional<std::filesystem::path> orgLayerRoot{};
        std::optional<std::filesystem::path> builtinDefaultsRoot{};
        /// The program that providers run at their hook points; absent, no hooks are registered.
        std::optional<std::string> emitScriptPath{};
        MaterializeOptions options{};
    };

    explicit ProjectMaterializer(Setup setup);

    /// Where the files of the project go that a directory lies in.
    [[nodiscard]] std::filesystem::path projectRoot(const std::filesystem::path& cwd) const;
    /// The configuration in force in a directory. What the project's own folders link to outside the project
    /// is not read. Links on the way to the directory and to the home are resolved first, so that a home that
    /// is reached by two ways is known by both.
    [[nodiscard]] ProviderResolvedInput resolve(const std::filesystem::path& cwd) const;
    [[nodiscard]] ProjectSources sources(const ProviderResolvedInput& input) const;
    /// The error is one line for a person: the project cannot be opened.
    [[nodiscard]] Result<std::vector<MaterializationPlan>, std::string> plans(
        const ProviderResolvedInput& input) const;

    /// Why nothing is generated into that directory: one sentence for a person. Nothing when it may be.
    [[nodiscard]] std::optional<std::string> refusal(const std::filesystem::path& projectRoot) const;

    using Outcomes = std::vector<MaterializationExecutor::Outcome>;
    using Leftovers = std::vector<ProviderLeftovers::Leftover>;

    /// Resolves, and carries out the plans of all providers, one after the other; a file that could not be
    /// written stands in its provider's outcome. The error is one line for a person: nothing was written
    /// then.
    [[nodiscard]] Result<Outcomes, std::string> materialize(const std::filesystem::path& cwd) const;
    [[nodiscard]] Result<Outcomes, std::string> apply(const ProviderResolvedInput& input) const;
    /// What would come of `apply`; nothing is written.
    [[nodiscard]] Result<Outcomes, std::string> preview(const ProviderResolvedInput& input) const;

    /// What earlier runs generated and the run with these outcomes did not. All three only where files may be
    /// generated at all.
    [[nodiscard]] Result<Leftovers, std::string> leftovers(const ProviderResolvedInput& input,
                                                           const Outcomes& outcomes) const;
    /// Removes them. An error, and nothing is removed, when a source could not be read: what it asks for is
    /// not known then.
    [[nodiscard]] Result<MaterializationExecutor::Outcome, std::string> prune(
        const ProviderResolvedInput& input, const Leftovers& leftovers) const;
    /// What would come of `prune`; nothing is removed.
    [[nodiscard]] Result<MaterializationExecutor::Outcome, std::string> previewPrune(
        const ProviderResolvedInput& input, const Leftovers& leftovers) const;

  private:
    /// Why leftovers may not go.
    [[nodiscard]] std::optional<std::string> objectionToPruning(const ProviderResolvedInput& input) const;
    [[nodiscard]] Result<RootDirectory, std::string> openRoot(const ProviderResolvedInput& input) const;
    [[nodiscard]] std::vector<MaterializationPlan> plans(const ProviderResolvedInput& input,
                                                         const RootDirectory& root) const;

    Setup setup_;
};

}  // namespace tarvo
