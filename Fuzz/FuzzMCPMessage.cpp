// Whatever a client writes, and whatever a host answers to it, the bridge writes well-formed lines.

#include <cstdlib>

#include "JSON/JSONMembers.hpp"
#include "MCP/MCPMessage.hpp"

namespace {

using namespace tarvo;

void require(bool holds) {
    if (!holds) std::abort();
}

void requireLine(const MCPResponse& response) {
    const auto line = MCPMessage::encode(response);
    require(line.find('\n') == std::string::npos);
    const auto message = JSONMembers::parse(line);
    require(message && message->text() == line);
    const auto has = [&](std::string_view key) { return message->find(key) != nullptr; };
    require(has("id") && has("result") != has("error"));
}

void checkRequest(const MCPRequest& request) {
    if (const auto refusal = MCPMessage::protocolMetaError(request)) requireLine(*refusal);
    const auto era = MCPMessage::era(request);
    if (era.isModern()) {
        if (const auto refusal = MCPMessage::validateProtocolVersion(*era.protocolVersion, request.id))
            requireLine(*refusal);
    }
    requireLine(MCPFailure{request.id, MCPErrorCode::internalError, request.method, request.rawParams});
    if (!request.rawParams) return;
    const auto& params = *request.rawParams;
    require(sortedJSON(params) == params);
    const auto stripped = MCPMessage::stripProtocolMeta(params);
    require(sortedJSON(stripped) == stripped);
    require(MCPMessage::stripProtocolMeta(stripped) == stripped);
    const MCPRequest forwarded{request.id, request.method, stripped};
    require(!MCPMessage::protocolMetaError(forwarded) && !MCPMessage::era(forwarded).isModern());
}

void checkBody(std::string_view body) {
    requireLine(MCPResult{MCPID(1), std::string(body)});
    const auto enveloped = MCPMessage::envelopingResult(body, {{"ttlMs", "1"}});
    require(sortedJSON(enveloped) == enveloped);
    require(MCPMessage::envelopingResult(enveloped, {{"ttlMs", "1"}}) == enveloped);
    requireLine(MCPResult{MCPID("a"), enveloped, true});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto request = MCPMessage::decodeRequest(text);
    if (request) {
        checkRequest(*request);
    } else {
        requireLine(MCPFailure{request.error().id, MCPErrorCode::parseError, request.error().jsonrpc, {}});
    }
    checkBody(text);
    // No parser has seen these params; they may only not do harm.
    const MCPRequest unchecked{{}, "x", std::string(text)};
    if (const auto refusal = MCPMessage::protocolMetaError(unchecked)) requireLine(*refusal);
    MCPMessage::stripProtocolMeta(text);
    return 0;
}
