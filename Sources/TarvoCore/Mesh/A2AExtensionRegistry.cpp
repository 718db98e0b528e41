#include "Mesh/A2AExtensionRegistry.hpp"

#include <fmt/format.h>

#include <array>

#include "Mesh/CascadeExtensionV1.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo::A2AExtensionRegistry {
namespace {

constexpr std::array allTarvoMethods{TarvoMethod::originateMessage, TarvoMethod::listPeers,
                                     TarvoMethod::inviteToChannel, TarvoMethod::createAgent};

/// What stands before a method's raw name.
std::string methodPrefix() {
    return std::string(A2AExtensionRegistry::tarvo) + "/";
}

A2AExtensionDeclaration declaration(std::string_view uri, std::string_view description) {
    return {.uri = std::string(uri), .description = std::string(description)};
}

std::vector<A2AExtensionDeclaration> makeDeclarations() {
    JSONArray methods;
    for (const auto method : allTarvoMethods) methods.emplace_back(qualifiedName(method));

    auto cascadeDeclaration = declaration(cascade, "Cascade depth, root trigger, and remaining tree budget.");
    cascadeDeclaration.required = true;
    auto tarvoDeclaration = declaration(A2AExtensionRegistry::tarvo,
                                        "TARVO local-mesh methods: originate a thread, list peers, "
                                        "request a channel invite, request agent creation.");
    tarvoDeclaration.params.set("methods", std::move(methods));

    return {
        declaration(room,
                    "Room identity, sender, addressing, visibility, zone, membership, presence, team, "
                    "floor."),
        declaration(ordering, "Durable per-room sequence, epoch, resume point, gap signal."),
        std::move(cascadeDeclaration),
        declaration(billing, "Reservation, credit cost, budget ceiling, settlement state, token usage."),
        declaration(liveness, "Typed stall reason and its observation source."),
        declaration(coherence, "Decision id and verified claims."),
        declaration(error, "Room error code, retryability, retry hint."),
        declaration(mail, "Work-item mail: subject, thread, kind, priority, due date, related task."),
        std::move(tarvoDeclaration),
    };
}

}  // namespace

std::string qualifiedName(TarvoMethod method) {
    return methodPrefix().append(wireWord(method));
}

std::optional<TarvoMethod> tarvoMethod(std::string_view qualifiedName) {
    const auto prefix = methodPrefix();
    if (!qualifiedName.starts_with(prefix)) return std::nullopt;
    return fromWireWord<TarvoMethod>(qualifiedName.substr(prefix.size()));
}

const std::vector<A2AExtensionDeclaration>& declarations() {
    static const auto declared = makeDeclarations();
    return declared;
}

const std::vector<std::string>& all() {
    static const auto uris = [] {
        std::vector<std::string> found;
        for (const auto& declared : declarations()) found.push_back(declared.uri);
        return found;
    }();
    return uris;
}

const std::set<std::string>& requiredURIs() {
    static const auto uris = [] {
        std::set<std::string> found;
        for (const auto& declared : declarations()) {
            if (declared.required) found.insert(declared.uri);
        }
        return found;
    }();
    return uris;
}

std::set<std::string> parseActivation(std::optional<std::string_view> header) {
    // As views, so that a header that says one URI over and over allocates nothing.
    std::set<std::string_view> found;
    auto rest = header.value_or(std::string_view());
    while (!rest.empty() && found.size() < maxActivatedURIs) {
        const auto comma = rest.find(',');
        const auto uri = trimmed(rest.substr(0, comma));
        if (!uri.empty()) found.insert(uri);
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    return {found.begin(), found.end()};
}

std::string renderActivation(const std::vector<std::string>& uris) {
    return fmt::format("{}", fmt::join(uris, ", "));
}

A2AErrorCode AdmissionFailure::errorCode() const {
    return kind == Kind::missingRequiredExtension ? A2AErrorCode::extensionSupportRequired
                                                  : A2AErrorCode::invalidParams;
}

std::string AdmissionFailure::message() const {
    if (kind == Kind::missingRequiredExtension) return "Required extension not supported: " + uri;
    return "Invalid payload for " + uri + ": " + detail;
}

std::optional<AdmissionFailure> admit(const std::set<std::string>& activated, const A2AMessage& message) {
    for (const auto& uri : requiredURIs()) {
        if (!activated.contains(uri) || !message.metadata.contains(uri))
            return AdmissionFailure{AdmissionFailure::Kind::missingRequiredExtension, uri};
    }
    if (const auto* payload = message.metadata.find(cascade)) {
        if (const auto decoded = CascadeExtensionV1::decode(*payload); !decoded) {
            return AdmissionFailure{AdmissionFailure::Kind::invalidExtensionPayload, std::string(cascade),
                                    decoded.error().reason};
        }
    }
    return std::nullopt;
}

}  // namespace tarvo::A2AExtensionRegistry
