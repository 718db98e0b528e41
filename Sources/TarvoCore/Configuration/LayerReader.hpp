#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentDefinition.hpp"
#include "Agents/SkillDefinition.hpp"
#include "Configuration/FennimarkFileSystem.hpp"
#include "Configuration/FennimarkLayer.hpp"
#include "Configuration/InjectedLayer.hpp"
#include "Configuration/Provenance.hpp"
#include "Configuration/ResolutionDiagnostic.hpp"
#include "Configuration/SettingsMerge.hpp"

namespace tarvo {

/// What one layer says, as it was read and before it meets the others.
struct LayerUnit {
    template <class Definition>
    struct Entry {
        std::string key;
        Definition definition;
        Provenance provenance;

        bool operator==(const Entry&) const = default;
    };
    struct Memory {
        std::string filename;
        std::string text;
        Provenance provenance;

        bool operator==(const Memory&) const = default;
    };

    /// By the stems of the files' names.
    std::vector<Entry<AgentDefinition>> agents;
    /// By the names of the skills' directories.
    std::vector<Entry<SkillDefinition>> skills;
    std::vector<Memory> memory;
    /// The later one goes over the earlier one.
    std::vector<SettingsOverlay> settings;
    /// What could not be read, and is therefore in none of the lists.
    std::vector<ResolutionDiagnostic> diagnostics;

    bool operator==(const LayerUnit&) const = default;
};

/// Reads one layer, whatever state its files are in.
class LayerReader {
  public:
    /// Settings whose leaf paths take more bytes than this all together count as unreadable: a small file can
    /// be made to have gigabytes of them, and each path has a `Provenance`.
    static constexpr std::size_t maxLeafPathBytes = std::size_t{1} << 20;

    LayerReader(const FennimarkFileSystem& fileSystem, const FennimarkLayer& layer);

    /// The layer's directory; a layer without one is empty.
    [[nodiscard]] LayerUnit readDirectory() const;
    /// Content that was handed in, which has no files of its own.
    [[nodiscard]] LayerUnit readInjected(const InjectedLayer& content) const;

  private:
    [[nodiscard]] Provenance provenance(std::optional<std::filesystem::path> file) const;
    void readAgents(LayerUnit& unit) const;
    void readSkills(LayerUnit& unit) const;
    void readMemory(LayerUnit& unit) const;
    void readSettings(LayerUnit& unit, std::string_view name) const;

    const FennimarkFileSystem& fs_;
    const FennimarkLayer& layer_;
    DefinitionSource source_;
};

}  // namespace tarvo
