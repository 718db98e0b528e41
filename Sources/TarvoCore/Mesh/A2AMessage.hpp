#pragma once

#include <optional>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

enum class A2ARole { user, agent };
template <>
inline constexpr auto wire<A2ARole> = words<A2ARole>({{A2ARole::user, "ROLE_USER"},
                                                      {A2ARole::agent, "ROLE_AGENT"}});

/// One piece of a message.
struct A2APart {
    std::optional<std::string> text{};
    std::optional<std::string> mediaType{};
    std::optional<std::string> filename{};
    bool operator==(const A2APart&) const = default;
};
template <>
inline constexpr auto wire<A2APart> = record(absentWhenEmpty("text", &A2APart::text),
                                             absentWhenEmpty("mediaType", &A2APart::mediaType),
                                             absentWhenEmpty("filename", &A2APart::filename));

struct A2AMessage {
    std::string messageId{};
    std::optional<std::string> contextId{};
    std::optional<std::string> taskId{};
    A2ARole role = A2ARole::user;
    std::vector<A2APart> content{};
    /// URIs of the extensions whose payloads it carries.
    std::vector<std::string> extensions{};
    /// Payloads by the URI of their extension.
    JSONObject metadata{};

    /// The texts of all parts that have one, in order, with nothing between them.
    [[nodiscard]] std::string textContent() const;

    bool operator==(const A2AMessage&) const = default;
};
template <>
inline constexpr auto wire<A2AMessage> = record(required("messageId", &A2AMessage::messageId),
                                                absentWhenEmpty("contextId", &A2AMessage::contextId),
                                                absentWhenEmpty("taskId", &A2AMessage::taskId),
                                                required("role", &A2AMessage::role),
                                                required("content", &A2AMessage::content),
                                                required("extensions", &A2AMessage::extensions),
                                                required("metadata", &A2AMessage::metadata));

}  // namespace tarvo
