#include "HostPost.hpp"

#include <utility>
#include <variant>

#include "HostConnection.hpp"

namespace tarvo {

Result<HostReply, HostPostFailure> postToHost(std::int64_t port, HostRequestHead head,
                                              std::string_view body) {
    if (port < 1 || port > 65535)
        return failure(HostPostFailure{true, "The port in the agent's credentials is none."});
    constexpr int nobodyWatches = -1;
    auto exchange =
        HostConnection(nobodyWatches).exchange(static_cast<std::uint16_t>(port), head.take(), body);
    if (auto* reply = std::get_if<HostReply>(&exchange)) {
        if (reply->status != 0) return std::move(*reply);
        return failure(HostPostFailure{true, "What listens on the host's port is no TARVO host."});
    }
    if (const auto* error = std::get_if<TransportError>(&exchange)) {
        const bool isMissing = MCPForwardDiagnostics::isDeadCredentialPort(error->domain, error->code);
        return failure(HostPostFailure{
            isMissing, isMissing
                           ? "No TARVO host is running for this agent. Ask the user to start it: tarvo serve"
                           : "The connection to the host broke (" + error->localizedDescription +
                                 "): it is unknown whether it took this."});
    }
    return failure(
        HostPostFailure{false, "The host did not answer in time: it is unknown whether it took this."});
}

}  // namespace tarvo
