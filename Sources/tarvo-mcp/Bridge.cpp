#include "Bridge.hpp"

#include <algorithm>
#include <array>
#include <new>

#include "HostRequestHead.hpp"
#include "JSON/JSONMembers.hpp"
#include "JSON/JSONWriter.hpp"
#include "Platform/Environment.hpp"

namespace tarvo {
namespace {

constexpr std::array<std::string_view, 5> locallyAnswered = {
    "initialize", "notifications/initialized", "notifications/cancelled", "notifications/progress", "ping"};

MCPFailure failed(std::optional<MCPID> id, MCPErrorCode code, std::string_view message) {
    return {std::move(id), code, std::string(message), std::nullopt};
}

/// The one answer to every line that is no request.
MCPFailure notAMessage(std::optional<MCPID> id) {
    return failed(std::move(id), MCPErrorCode::parseError, "Invalid JSON-RPC 2.0 message");
}

/// The environment is asked anew for each request: nothing of it is kept.
std::optional<std::filesystem::path> agentHome() {
    auto home = environmentValue("TARVO_AGENT_HOME");
    return home ? std::optional<std::filesystem::path>(*std::move(home)) : std::nullopt;
}

std::filesystem::path hostHome() {
    return userHomeDirectory();
}

/// What the host gets of a request: its method, and its params without the protocol's own keys.
std::string requestBody(const MCPRequest& request) {
    const auto params = request.rawParams ? MCPMessage::stripProtocolMeta(*request.rawParams) : "{}";
    std::string body;
    body.reserve(params.size() + request.method.size() + 32);
    JSONWriter writer(body);
    writer.beginObject();
    writer.key("method");
    writer.string(request.method);
    writer.key("params");
    writer.raw(params);
    writer.endObject();
    return body;
}

}  // namespace

void Bridge::run() {
    bool isClientThere = true;
    while (isClientThere) {
        const auto next = client_.next();
        switch (next.event) {
            case ClientPipe::Event::line:
                isClientThere = handleWithinMemory(next.line);
                break;
            case ClientPipe::Event::oversizedLine:
                isClientThere = emit(notAMessage(std::nullopt));
                break;
            case ClientPipe::Event::endOfInput:
            case ClientPipe::Event::readerGone:
                return;
        }
    }
}

/// A line that needs more memory than there is must not cost the client its connection.
bool Bridge::handleWithinMemory(std::string_view line) {
    try {
        return handle(line);
    } catch (const std::bad_alloc&) {
        return emit(notAMessage(std::nullopt));
    }
}

/// False when the client is gone. A reply that cannot be encoded for want of memory is dropped.
bool Bridge::emit(const MCPResponse& response) {
    std::string line;
    try {
        line = MCPMessage::encode(response);
    } catch (const std::bad_alloc&) {
        return true;
    }
    return client_.write(line);
}

bool Bridge::handle(std::string_view line) {
    if (line.empty()) return true;
    const auto request = MCPMessage::decodeRequest(line);
    if (!request) return emit(notAMessage(request.error().id));
    const bool isNotification = !request->id;
    if (const auto malformed = MCPMessage::protocolMetaError(*request))
        return isNotification || emit(*malformed);
    const auto era = MCPMessage::era(*request);
    if (era.isModern()) {
        if (const auto unsupported = MCPMessage::validateProtocolVersion(*era.protocolVersion, request->id)) {
            return isNotification || emit(*unsupported);
        }
    }
    if (request->method == "server/discover") {
        return isNotification ||
               emit(MCPResult{request->id, MCPMessage::discoverResult(serverName, serverVersion)});
    }
    if (std::find(locallyAnswered.begin(), locallyAnswered.end(), request->method) != locallyAnswered.end()) {
        captureClientInfo(*request);
        if (isNotification) return true;
        const bool isHandshake = request->method == "initialize";
        return emit(MCPResult{request->id, isHandshake ? MCPMessage::legacyInitializeResult(
                                                             serverName, serverVersion, legacyProtocolVersion)
                                                       : "{}"});
    }
    return isNotification || forwardToHost(*request, era.isModern());
}

/// Remembers the client's name from the handshake; anything but a name that is not empty leaves the old one.
void Bridge::captureClientInfo(const MCPRequest& request) {
    if (request.method != "initialize" || !request.rawParams) return;
    const auto info = jsonMember(*request.rawParams, "clientInfo");
    const auto nameText = info ? jsonMember(*info, "name") : std::nullopt;
    auto name = nameText ? jsonStringText(*nameText) : std::nullopt;
    if (name && !name->empty()) connectedClientName_ = std::move(name);
}

bool Bridge::forwardToHost(const MCPRequest& request, bool isModern) {
    MCPCredentialCandidates candidates(agentHome(), hostHome());
    auto candidate = candidates.next();
    if (!candidate)
        return emit(failed(request.id, MCPErrorCode::internalError, MCPCredentials::noCredentialMessage));
    for (; candidate; candidate = candidates.next()) {
        auto outcome = forward(request, candidate->credentials);
        if (std::holds_alternative<ForwardRejected>(outcome)) continue;
        return std::visit(overloaded{
                              [&](ForwardSuccess& success) {
                                  if (isModern) {
                                      std::vector<MCPMessage::ExtraMember> extra;
                                      if (request.method == "tools/list")
                                          extra = {{"ttlMs", "300000"}, {"cacheScope", R"("private")"}};
                                      success.body = MCPMessage::envelopingResult(success.body, extra);
                                  }
                                  return emit(MCPResult{request.id, std::move(success.body), isModern});
                              },
                              [&](ForwardFailure& why) {
                                  return emit(failed(request.id, MCPErrorCode::internalError, why.message));
                              },
                              [](ForwardRejected&) { return true; },
                              [](ClientGone&) { return false; },
                          },
                          outcome);
    }
    return emit(failed(request.id, MCPErrorCode::internalError, MCPCredentials::staleCredentialMessage));
}

std::string Bridge::requestHead(const MCPCredentials& credentials, std::size_t bodyBytes) const {
    auto head = HostRequestHead::forTools(credentials, bodyBytes);
    if (connectedClientName_) head.add("x-tarvo-client", *connectedClientName_);
    return head.take();
}

ForwardOutcome Bridge::forward(const MCPRequest& request, const MCPCredentials& credentials) {
    if (credentials.port > 65535) return ForwardFailure{"Bad bridge URL"};
    try {
        const auto body = requestBody(request);
        auto exchange = host_.exchange(static_cast<std::uint16_t>(credentials.port),
                                       requestHead(credentials, body.size()), body);
        return std::visit(
            overloaded{
                [](HostReply& reply) -> ForwardOutcome {
                    if (reply.status == 200)
                        return ForwardSuccess{reply.body.empty() ? "{}" : std::move(reply.body)};
                    if (reply.status == 401) return ForwardRejected{};
                    return ForwardFailure{"TARVO refused the call (" + std::to_string(reply.status) + ")"};
                },
                [](TransportError& error) -> ForwardOutcome {
                    return ForwardFailure{MCPForwardDiagnostics::message(error)};
                },
                [](HostTimedOut&) -> ForwardOutcome {
                    return ForwardFailure{"TARVO did not respond in time"};
                },
                [](ClientGone& gone) -> ForwardOutcome { return gone; },
            },
            exchange);
    } catch (const std::bad_alloc&) {
        return ForwardFailure{"No response from TARVO"};
    }
}

}  // namespace tarvo
