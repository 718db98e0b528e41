#pragma once

#include <string_view>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// What the user lets a connector's tool do.
enum class ToolPolicy { allow, ask, block };

template <>
inline constexpr auto wire<ToolPolicy> =
    words<ToolPolicy>({{ToolPolicy::allow, "allow"}, {ToolPolicy::ask, "ask"}, {ToolPolicy::block, "block"}});

constexpr std::string_view label(ToolPolicy policy) {
    constexpr auto labels = words<ToolPolicy>(
        {{ToolPolicy::allow, "Allow"}, {ToolPolicy::ask, "Ask"}, {ToolPolicy::block, "Block"}});
    return labels.word(policy);
}

/// How much a tool can change.
enum class ToolSensitivity { read, write, destructive };

template <>
inline constexpr auto wire<ToolSensitivity> = words<ToolSensitivity>({{ToolSensitivity::read, "read"},
                                                                      {ToolSensitivity::write, "write"},
                                                                      {ToolSensitivity::destructive,
                                                                       "destructive"}});

constexpr std::string_view label(ToolSensitivity sensitivity) {
    constexpr auto labels = words<ToolSensitivity>({{ToolSensitivity::read, "Read"},
                                                    {ToolSensitivity::write, "Write"},
                                                    {ToolSensitivity::destructive, "Destructive"}});
    return labels.word(sensitivity);
}

constexpr bool alwaysRequiresApproval(ToolSensitivity sensitivity) {
    return sensitivity == ToolSensitivity::destructive;
}

}  // namespace tarvo
