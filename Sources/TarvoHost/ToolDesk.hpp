#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentAutonomyMode.hpp"
#include "MCP/Tools/MCPCallerIdentity.hpp"
#include "MCP/Tools/MCPToolOutcome.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/ApprovalDesk.hpp"
#include "TarvoHost/AuditLog.hpp"
#include "TarvoHost/HTTPServer.hpp"
#include "TarvoHost/PlanKeeper.hpp"

namespace tarvo {

/// The agent behind a call with what the host knows of it.
struct ToolCaller {
    MCPCallerIdentity identity;
    AgentAutonomyMode mode = AgentAutonomyMode::approval;
    /// What the agent's client calls itself; may be empty.
    std::string client;
};

/// One unit of tools as the desk knows it.
struct ToolUnit {
    const std::vector<MCPToolSchema>& schemas;
    std::function<MCPToolOutcome(const std::string& tool, const JSONObject& arguments,
                                 const MCPCallerIdentity& caller)>
        call;
    /// The tool that undoes another, or nothing.
    std::function<std::optional<std::string_view>(std::string_view tool)> inverseTool;
    /// Its calls are not steps of a plan.
    bool isAboutPlans = false;
};

/// Takes every call of a tool through the one order of decisions: the gate, the plan's refusal, the person's
/// approval, the unit; and leaves its line in the audit file and its step in the agent's plan.
class ToolDesk {
  public:
    struct Parts {
        const AgentDirectory& directory;
        ApprovalDesk& approvals;
        PlanKeeper& plans;
        AuditLog& audit;
        HostTroubles& troubles;
        /// The title of a surface by its id, to tell a person what a call is about.
        std::function<std::optional<std::string>(const std::string& id)> titleOf;
    };

    ToolDesk(Parts parts, std::vector<ToolUnit> units);

    /// The `tools` member of the protocol's list: every tool but those disabled for this agent.
    [[nodiscard]] std::string toolsJSON(const MCPCallerIdentity& caller) const;
    MCPToolOutcome call(const std::string& name, const JSONObject& arguments, const ToolCaller& caller,
                        HTTPClientPresence& client);

    using Run = std::function<MCPToolOutcome(const MCPCallerIdentity& caller)>;
    /// What has the effect of a tool and comes another way: judged, noted and planned as that tool's call
    /// with these arguments, but `run` is carried out in its place.
    MCPToolOutcome callInstead(const std::string& name, const JSONObject& arguments, const ToolCaller& caller,
                               HTTPClientPresence& client, const Run& run);

    [[nodiscard]] const MCPToolSchema* schema(std::string_view name) const;
    [[nodiscard]] std::vector<const MCPToolSchema*> schemas() const;
    [[nodiscard]] ToolPolicy policy(const MCPToolSchema& schema) const;

    /// Undoes what a cancelled run created, as a person asked: one line about each step, undone or not.
    Result<std::vector<std::string>, std::string> rollBack(std::string_view planID);

  private:
    struct Tool {
        const MCPToolSchema* schema;
        const ToolUnit* unit;
        std::string json;
    };
    struct Verdict {
        std::optional<MCPToolOutcome> refusal;
        MCPPlanStep::Outcome step = MCPPlanStep::Outcome::executed;
        std::string decision;
        std::string approval{};
    };

    [[nodiscard]] Verdict judge(const Tool& tool, const JSONObject& arguments, const ToolCaller& caller,
                                HTTPClientPresence& client, const std::string& digest);
    [[nodiscard]] Verdict askPerson(const Tool& tool, const JSONObject& arguments, const ToolCaller& caller,
                                    HTTPClientPresence& client, const std::string& digest,
                                    const std::string& reason);
    MCPToolOutcome run(const Tool& tool, const JSONObject& arguments, const MCPCallerIdentity& caller,
                       const Run& instead);
    [[nodiscard]] std::string summary(const MCPToolSchema& schema, const JSONObject& arguments) const;

    const Parts parts_;
    const std::vector<ToolUnit> units_;
    std::map<std::string, Tool, std::less<>> tools_;
    std::map<std::string, std::mutex, std::less<>> turns_;
};

}  // namespace tarvo
