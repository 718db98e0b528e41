#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "MCP/Tools/MCPPlanRun.hpp"

namespace tarvo {

/// One call that undoes a step.
struct MCPPlanUndo {
    /// The inverse tool.
    std::string tool;
    /// Its argument that names the surface.
    std::string argumentKey;
    std::string surfaceID;
    std::string originatingTool;

    bool operator==(const MCPPlanUndo&) const = default;
};

struct MCPPlanRollbackPlan {
    struct NotReversible {
        /// The step's tool.
        std::string step;
        std::string reason;
        bool operator==(const NotReversible&) const = default;
    };

    /// In the order in which to carry them out.
    std::vector<MCPPlanUndo> undos;
    std::vector<NotReversible> notReversible;

    bool operator==(const MCPPlanRollbackPlan&) const = default;
};

/// Works out how to undo what a run created.
namespace MCPPlanRollback {

/// The inverse of a tool, or nothing. Handed in, since the tables of inverses stand in the tool units.
using InverseFor = std::function<std::optional<std::string_view>(std::string_view tool)>;

/// The argument of an inverse tool that names the surface.
std::optional<std::string_view> argumentKey(std::string_view forInverse);

/// Never fails: what cannot be undone is listed with the reason, and the rest goes on.
MCPPlanRollbackPlan plan(const MCPPlanRun& run, const InverseFor& inverseFor);

}  // namespace MCPPlanRollback

}  // namespace tarvo
