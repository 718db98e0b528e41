#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mesh/A2AAgentCard.hpp"

namespace tarvo {

/// A card as rows for a person's eye.
struct A2ACapabilityDigest {
    struct SkillRow {
        std::string id;
        std::string name;
        std::string detail;
        std::vector<std::string> tags;
        bool operator==(const SkillRow&) const = default;
    };
    struct CapabilityRow {
        std::string id;
        std::string label;
        bool isSupported = false;
        std::string detail;
        bool operator==(const CapabilityRow&) const = default;
    };
    struct ExtensionRow {
        std::string uri;
        std::string shortName;
        std::string detail;
        bool isRequired = false;
        bool operator==(const ExtensionRow&) const = default;
    };

    explicit A2ACapabilityDigest(const A2AAgentCard& card);

    std::string agentName;
    std::string summary;
    std::string protocolVersion;
    std::optional<std::string> endpoint;
    std::vector<SkillRow> skills;
    std::vector<CapabilityRow> capabilities;
    std::vector<ExtensionRow> extensions;

    /// "3 skills · 9 extensions"
    [[nodiscard]] std::string headline() const;
    /// The last two pieces of a URI's path.
    [[nodiscard]] static std::string extensionShortName(std::string_view uri);
};

}  // namespace tarvo
