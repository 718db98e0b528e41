#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"
#include "TarvoHost/AgentDirectory.hpp"

namespace tarvo {

/// How a person tells a canvas from others.
struct CanvasName {
    std::string id;
    std::string title;
    UUID workspaceID;
    std::string workspaceName;

    /// One line for a list.
    [[nodiscard]] std::string description() const;
    bool operator==(const CanvasName&) const = default;
};

/// The ways in which a person names what they mean. The errors are words for them, and list what there is to
/// choose from.
namespace CanvasNames {

/// By id, or by name in any case.
[[nodiscard]] Result<WorkspaceRecord, std::string> workspace(const std::vector<WorkspaceRecord>& among,
                                                             const std::string& named);

/// By id, by what the id makes of file names, or by title in any case. The position among the canvases, of
/// which only those of the workspace count when one is given.
[[nodiscard]] Result<std::size_t, std::string> canvas(const std::vector<CanvasName>& among,
                                                      const std::string& named,
                                                      const std::optional<UUID>& workspaceID);

}  // namespace CanvasNames
}  // namespace tarvo
