#include "Mesh/A2AJSONRPC.hpp"

namespace tarvo {
namespace {

constexpr std::string_view rpcVersion = "2.0";

std::optional<JSONValue> copiedMember(const JSONValue& object, std::string_view key) {
    const auto* member = object[key];
    return member != nullptr ? std::optional(*member) : std::nullopt;
}

}  // namespace

std::optional<A2AJSONRPCRequest> A2AJSONRPCRequest::parse(const JSONValue& value) {
    const auto* version = value["jsonrpc"];
    if (version == nullptr || *version != JSONValue(rpcVersion)) return std::nullopt;
    const auto* method = value["method"];
    if (method == nullptr || method->stringValue() == nullptr) return std::nullopt;
    return A2AJSONRPCRequest{copiedMember(value, "id"), *method->stringValue(),
                             copiedMember(value, "params")};
}

JSONValue A2AJSONRPCResponse::result(const JSONValue& id, JSONValue result) {
    return JSONObject{{"jsonrpc", rpcVersion}, {"id", id}, {"result", std::move(result)}};
}

JSONValue A2AJSONRPCResponse::error(const JSONValue& id, A2AErrorCode code, std::string_view message,
                                    const std::optional<JSONValue>& data) {
    JSONObject error{{"code", static_cast<int>(code)}, {"message", message}};
    if (data) error.set("data", *data);
    return JSONObject{{"jsonrpc", rpcVersion}, {"id", id}, {"error", std::move(error)}};
}

}  // namespace tarvo
