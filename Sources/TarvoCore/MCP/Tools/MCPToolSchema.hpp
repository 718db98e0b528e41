#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// A tool's arguments.
struct MCPToolInputSchema {
    struct Property {
        std::string name;
        /// JSON Schema's word: "string", "integer", "boolean", "array", "object".
        std::string type;
        std::string description;
        /// Any value is allowed when empty.
        std::vector<std::string> allowedValues = {};

        bool operator==(const Property&) const = default;
    };

    std::vector<Property> properties;
    std::vector<std::string> required;

    /// The JSON Schema that clients are given.
    [[nodiscard]] JSONObject jsonObject() const;
    /// What is wrong with the arguments, in words for the model: one that is not known or of another type
    /// would otherwise go unheard. Missing ones are not looked for.
    [[nodiscard]] std::optional<std::string> refusal(const JSONObject& arguments) const;

    bool operator==(const MCPToolInputSchema&) const = default;
};

enum class MCPToolApprovalLevel { none, user };

template <>
inline constexpr auto wire<MCPToolApprovalLevel> =
    words<MCPToolApprovalLevel>({{MCPToolApprovalLevel::none, "none"}, {MCPToolApprovalLevel::user, "user"}});

enum class MCPToolSideEffect { none, read, write, destructive };

template <>
inline constexpr auto wire<MCPToolSideEffect> = words<MCPToolSideEffect>({{MCPToolSideEffect::none, "none"},
                                                                          {MCPToolSideEffect::read, "read"},
                                                                          {MCPToolSideEffect::write, "write"},
                                                                          {MCPToolSideEffect::destructive,
                                                                           "destructive"}});

/// One tool's contract.
struct MCPToolSchema {
    /// The wire name, lower case with underscores.
    std::string name;
    /// For the model: when to call the tool, what it refuses, and what to do next.
    std::string description;
    MCPToolInputSchema input;
    /// The name with which a caller's capability overrides disable the tool.
    std::optional<std::string> requiredCapability;
    MCPToolApprovalLevel approvalLevel = MCPToolApprovalLevel::none;
    MCPToolSideEffect sideEffects = MCPToolSideEffect::none;

    /// As every tool of the units is: its capability is its name, and approvals are the gate's business.
    static MCPToolSchema ofTool(std::string name, MCPToolSideEffect sideEffects, std::string description,
                                MCPToolInputSchema input);

    bool operator==(const MCPToolSchema&) const = default;
};

using MCPToolNames = std::set<std::string, std::less<>>;

/// The names in a unit's table.
MCPToolNames namesOf(const std::vector<MCPToolSchema>& schemas);
/// `refusal` of the tool of that name in a unit's table; nothing for one that is not in it.
std::optional<std::string> argumentRefusal(const std::vector<MCPToolSchema>& schemas, std::string_view tool,
                                           const JSONObject& arguments);

}  // namespace tarvo
