#pragma once

#include <string_view>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// The constants of the Agent-to-Agent protocol (A2A), version 1.0, over its JSON-RPC 2.0 binding.
namespace A2AProtocol {

inline constexpr std::string_view version = "1.0";
inline constexpr std::string_view versionHeader = "a2a-version";
inline constexpr std::string_view extensionsHeader = "a2a-extensions";
inline constexpr std::string_view cardPath = "/.well-known/agent-card.json";
inline constexpr std::string_view rpcPath = "/a2a";

/// The standard methods that are served; no other one is.
enum class Method { sendMessage, getTask, cancelTask };

}  // namespace A2AProtocol

template <>
inline constexpr auto wire<A2AProtocol::Method> =
    words<A2AProtocol::Method>({{A2AProtocol::Method::sendMessage, "SendMessage"},
                                {A2AProtocol::Method::getTask, "GetTask"},
                                {A2AProtocol::Method::cancelTask, "CancelTask"}});

}  // namespace tarvo
