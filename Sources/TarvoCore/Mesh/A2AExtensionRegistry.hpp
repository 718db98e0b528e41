#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Mesh/A2AAgentCard.hpp"
#include "Mesh/A2AErrorCode.hpp"
#include "Mesh/A2AMessage.hpp"

namespace tarvo {

/// Below which all URIs of this system's extensions lie. They are names; nothing is fetched from there.
inline constexpr std::string_view ExtensionBaseURI = "https://tarvo.invalid";

/// The extensions of the protocol that this system declares, and what it asks of incoming messages.
namespace A2AExtensionRegistry {

// The URIs.
inline constexpr std::string_view room = "https://tarvo.invalid/a2a/ext/room/v1";
inline constexpr std::string_view ordering = "https://tarvo.invalid/a2a/ext/ordering/v1";
inline constexpr std::string_view cascade = "https://tarvo.invalid/a2a/ext/cascade/v1";
inline constexpr std::string_view billing = "https://tarvo.invalid/a2a/ext/billing/v1";
inline constexpr std::string_view liveness = "https://tarvo.invalid/a2a/ext/liveness/v1";
inline constexpr std::string_view coherence = "https://tarvo.invalid/a2a/ext/coherence/v1";
inline constexpr std::string_view error = "https://tarvo.invalid/a2a/ext/error/v1";
inline constexpr std::string_view mail = "https://tarvo.invalid/a2a/ext/mail/v1";
inline constexpr std::string_view tarvo = "https://tarvo.invalid/a2a/ext/tarvo/v1";

/// A method of the local mesh, called by its qualified name.
enum class TarvoMethod { originateMessage, listPeers, inviteToChannel, createAgent };
/// The URI of the `tarvo` extension, "/" and the raw name.
[[nodiscard]] std::string qualifiedName(TarvoMethod method);
[[nodiscard]] std::optional<TarvoMethod> tarvoMethod(std::string_view qualifiedName);

/// In the order in which cards list them.
[[nodiscard]] const std::vector<A2AExtensionDeclaration>& declarations();
[[nodiscard]] const std::vector<std::string>& all();
[[nodiscard]] const std::set<std::string>& requiredURIs();

/// More URIs than this in a header are passed over: it names those that a request uses, of nine that exist.
inline constexpr std::size_t maxActivatedURIs = 64;

/// The URIs of an activation header; none for a missing one.
[[nodiscard]] std::set<std::string> parseActivation(std::optional<std::string_view> header);
[[nodiscard]] std::string renderActivation(const std::vector<std::string>& uris);

struct AdmissionFailure {
    enum class Kind { missingRequiredExtension, invalidExtensionPayload };
    Kind kind;
    std::string uri;
    /// Of an invalid payload.
    std::string detail{};

    [[nodiscard]] A2AErrorCode errorCode() const;
    [[nodiscard]] std::string message() const;
    bool operator==(const AdmissionFailure&) const = default;
};
/// Nothing when the message may come in: it activates and carries what is required, and its cascade payload
/// is sound. Payloads of other extensions are not looked at.
[[nodiscard]] std::optional<AdmissionFailure> admit(const std::set<std::string>& activated,
                                                    const A2AMessage& message);

}  // namespace A2AExtensionRegistry

template <>
inline constexpr auto wire<A2AExtensionRegistry::TarvoMethod> = words<A2AExtensionRegistry::TarvoMethod>(
    {{A2AExtensionRegistry::TarvoMethod::originateMessage, "OriginateMessage"},
     {A2AExtensionRegistry::TarvoMethod::listPeers, "ListPeers"},
     {A2AExtensionRegistry::TarvoMethod::inviteToChannel, "InviteToChannel"},
     {A2AExtensionRegistry::TarvoMethod::createAgent, "CreateAgent"}});

}  // namespace tarvo
