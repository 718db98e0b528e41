#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "JSON/JSONValue.hpp"
#include "Mesh/A2AErrorCode.hpp"

namespace tarvo {

/// A JSON-RPC 2.0 request of the protocol.
struct A2AJSONRPCRequest {
    std::optional<JSONValue> id{};
    std::string method{};
    std::optional<JSONValue> params{};

    /// Nothing when the value is no such request.
    [[nodiscard]] static std::optional<A2AJSONRPCRequest> parse(const JSONValue& value);

    bool operator==(const A2AJSONRPCRequest&) const = default;
};

namespace A2AJSONRPCResponse {

[[nodiscard]] JSONValue result(const JSONValue& id, JSONValue result);
[[nodiscard]] JSONValue error(const JSONValue& id, A2AErrorCode code, std::string_view message,
                              const std::optional<JSONValue>& data = std::nullopt);

}  // namespace A2AJSONRPCResponse
}  // namespace tarvo
