#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace tarvo {

/// A coding agent's command-line tool of another vendor: how it is found, installed, started and described.
/// All texts are constants.
struct AIProvider {
    struct ProviderCommand {
        std::string_view command;
        std::string_view summary;

        bool operator==(const ProviderCommand&) const = default;
    };

    std::string_view id;
    std::string_view displayName;
    /// Directories in a home or a project that show the tool is used there.
    std::vector<std::string_view> configDirNames{};
    /// Files that the tool takes its instructions from, the preferred one first.
    std::vector<std::string_view> instructionFileNames{};
    /// Names of the executable, the preferred one first; none for an entry that is a convention, no program.
    std::vector<std::string_view> binaryNames{};
    std::string_view tagline{};
    std::optional<std::string_view> docsURL{};
    /// Shell commands that a person runs; nothing here runs them.
    std::optional<std::string_view> installCommand{};
    std::optional<std::string_view> uninstallCommand{};
    std::optional<std::string_view> launchCommand{};
    std::vector<ProviderCommand> commands{};

    /// All that are known, in the order in which they are shown.
    [[nodiscard]] static const std::vector<AIProvider>& registry();
    /// The one with exactly this `id`, or a null pointer.
    [[nodiscard]] static const AIProvider* provider(std::string_view id);
    /// The directories of all, each once.
    [[nodiscard]] static std::vector<std::string_view> allConfigDirNames();

    bool operator==(const AIProvider&) const = default;
};

}  // namespace tarvo
