#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "JSON/JSONValue.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// What a tool answers: an object, or an error in words that tell a model why, and what to do instead. Serves
/// as the failing side of a `Result` too.
class MCPToolOutcome {
  public:
    static MCPToolOutcome ok(JSONObject payload) { return MCPToolOutcome(std::move(payload)); }
    static MCPToolOutcome error(std::string message) { return MCPToolOutcome(std::move(message)); }
    /// For a name that a unit does not know.
    static MCPToolOutcome unknownTool(std::string_view tool);
    /// For a host interface that the running host has not supplied.
    static MCPToolOutcome unavailable(std::string_view tool);

    /// A null pointer for an error.
    [[nodiscard]] const JSONObject* payload() const { return std::get_if<JSONObject>(&case_); }
    /// A null pointer unless it is an error.
    [[nodiscard]] const std::string* errorMessage() const { return std::get_if<std::string>(&case_); }

    bool operator==(const MCPToolOutcome&) const = default;

  private:
    explicit MCPToolOutcome(JSONObject payload) : case_(std::move(payload)) {}
    explicit MCPToolOutcome(std::string message) : case_(std::move(message)) {}

    std::variant<JSONObject, std::string> case_;
};

/// The failing side of a `Result` whose error is an outcome.
[[nodiscard]] inline auto refuse(std::string reason) {
    return failure(MCPToolOutcome::error(std::move(reason)));
}

}  // namespace tarvo
