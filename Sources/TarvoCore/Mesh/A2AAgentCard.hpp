#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// Something that an agent says it can do.
struct A2AAgentSkill {
    std::string id{};
    std::string name{};
    std::string description{};
    std::vector<std::string> tags{};
    bool operator==(const A2AAgentSkill&) const = default;
};
template <>
inline constexpr auto wire<A2AAgentSkill> = record(required("id", &A2AAgentSkill::id),
                                                   required("name", &A2AAgentSkill::name),
                                                   required("description", &A2AAgentSkill::description),
                                                   required("tags", &A2AAgentSkill::tags));

/// Where, and how, an agent is reached.
struct A2AAgentInterface {
    std::string url{};
    std::string protocolBinding{};
    std::optional<std::string> tenant{};
    std::string protocolVersion{};
    bool operator==(const A2AAgentInterface&) const = default;
};
template <>
inline constexpr auto wire<A2AAgentInterface> =
    record(required("url", &A2AAgentInterface::url),
           required("protocolBinding", &A2AAgentInterface::protocolBinding),
           absentWhenEmpty("tenant", &A2AAgentInterface::tenant),
           required("protocolVersion", &A2AAgentInterface::protocolVersion));

struct A2AExtensionDeclaration {
    std::string uri{};
    std::string description{};
    bool required = false;
    JSONObject params{};
    bool operator==(const A2AExtensionDeclaration&) const = default;
};
template <>
inline constexpr auto wire<A2AExtensionDeclaration> =
    record(tarvo::required("uri", &A2AExtensionDeclaration::uri),
           tarvo::required("description", &A2AExtensionDeclaration::description),
           tarvo::required("required", &A2AExtensionDeclaration::required),
           tarvo::required("params", &A2AExtensionDeclaration::params));

struct A2AAgentCapabilities {
    bool streaming = false;
    bool pushNotifications = false;
    std::vector<A2AExtensionDeclaration> extensions{};
    bool operator==(const A2AAgentCapabilities&) const = default;
};
template <>
inline constexpr auto wire<A2AAgentCapabilities> =
    record(required("streaming", &A2AAgentCapabilities::streaming),
           required("pushNotifications", &A2AAgentCapabilities::pushNotifications),
           required("extensions", &A2AAgentCapabilities::extensions));

struct A2ASecurityScheme {
    std::string type{};
    std::string scheme{};
    std::string description{};
    bool operator==(const A2ASecurityScheme&) const = default;
};
template <>
inline constexpr auto wire<A2ASecurityScheme> = record(required("type", &A2ASecurityScheme::type),
                                                       required("scheme", &A2ASecurityScheme::scheme),
                                                       required("description",
                                                                &A2ASecurityScheme::description));

/// What an agent tells its peers about itself.
struct A2AAgentCard {
    std::string protocolVersion{};
    std::string name{};
    std::string description{};
    std::string version{};
    std::vector<A2AAgentInterface> supportedInterfaces{};
    A2AAgentCapabilities capabilities{};
    std::vector<std::string> defaultInputModes{};
    std::vector<std::string> defaultOutputModes{};
    std::vector<A2AAgentSkill> skills{};
    std::map<std::string, A2ASecurityScheme> securitySchemes{};
    /// Each entry is one way to be let in: the schemes that it needs, by name.
    std::vector<std::map<std::string, std::vector<std::string>>> security{};
    bool operator==(const A2AAgentCard&) const = default;
};
template <>
inline constexpr auto wire<A2AAgentCard> = record(
    required("protocolVersion", &A2AAgentCard::protocolVersion), required("name", &A2AAgentCard::name),
    required("description", &A2AAgentCard::description), required("version", &A2AAgentCard::version),
    required("supportedInterfaces", &A2AAgentCard::supportedInterfaces),
    required("capabilities", &A2AAgentCard::capabilities),
    required("defaultInputModes", &A2AAgentCard::defaultInputModes),
    required("defaultOutputModes", &A2AAgentCard::defaultOutputModes),
    required("skills", &A2AAgentCard::skills), defaulted("securitySchemes", &A2AAgentCard::securitySchemes),
    defaulted("security", &A2AAgentCard::security));

}  // namespace tarvo
