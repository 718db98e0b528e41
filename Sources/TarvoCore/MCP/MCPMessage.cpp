#include "MCP/MCPMessage.hpp"

#include <algorithm>

#include "JSON/JSONMembers.hpp"
#include "JSON/JSONWriter.hpp"

namespace tarvo::MCPMessage {
namespace {

JSONKind kindOf(std::string_view json) {
    return JSONReader(json).kind();
}

/// The request's params opened, when they are an object.
std::optional<JSONMembers> openParams(const MCPRequest& request) {
    return request.rawParams ? JSONMembers::parse(*request.rawParams) : std::nullopt;
}

std::optional<JSONMembers> openMeta(const JSONMembers& params) {
    const auto* meta = params.find("_meta");
    return meta != nullptr ? JSONMembers::parse(*meta) : std::nullopt;
}

bool isReserved(std::string_view key) {
    return key.starts_with(reservedKeyPrefix);
}

/// A missing or null id is none; a text or a whole number of 64 bits is one; everything else is refused.
Result<std::optional<MCPID>, MCPMessageError> decodeID(const JSONMembers& message) {
    const auto* json = message.find("id");
    if (json == nullptr || kindOf(*json) == JSONKind::null) return std::nullopt;
    if (auto text = jsonStringText(*json)) return MCPID(*std::move(text));
    if (kindOf(*json) == JSONKind::number) {
        if (const auto number = JSONReader(*json).integer()) return MCPID(*number);
    }
    return failure(MCPMessageError{MCPMessageError::Kind::invalidID, std::nullopt, {}});
}

void writeID(JSONWriter& writer, const std::optional<MCPID>& id) {
    writer.key("id");
    if (!id) {
        writer.null();
    } else {
        std::visit(overloaded{
                       [&](const std::string& text) { writer.string(text); },
                       [&](std::int64_t number) { writer.integer(number); },
                   },
                   *id);
    }
}

void writeServerInfo(JSONWriter& writer, std::string_view name, std::string_view version) {
    writer.beginObject();
    writer.key("name");
    writer.string(name);
    writer.key("version");
    writer.string(version);
    writer.endObject();
}

void writeToolsCapability(JSONWriter& writer) {
    writer.key("capabilities");
    writer.raw(R"({"tools":{}})");
}

void writeSupportedVersions(JSONWriter& writer) {
    writer.beginArray();
    for (const auto version : supportedProtocolVersions) writer.string(version);
    writer.endArray();
}

}  // namespace

Result<MCPRequest, MCPMessageError> decodeRequest(std::string_view line) {
    using Kind = MCPMessageError::Kind;
    const auto message = JSONMembers::parse(line);
    if (!message) {
        const bool isOtherJSON = kindOf(line) != JSONKind::object && sortedJSON(line);
        return failure(MCPMessageError{isOtherJSON ? Kind::notJSONObject : Kind::syntax, std::nullopt, {}});
    }
    auto id = decodeID(*message);
    if (!id) return failure(id.error());

    const auto textMember = [&](std::string_view key) -> std::optional<std::string> {
        const auto* json = message->find(key);
        return json != nullptr ? jsonStringText(*json) : std::nullopt;
    };
    const auto jsonrpc = textMember("jsonrpc");
    if (jsonrpc != "2.0")
        return failure(MCPMessageError{Kind::unsupportedProtocol, *id, jsonrpc.value_or("")});
    auto method = textMember("method");
    if (!method) return failure(MCPMessageError{Kind::missingMethod, *id, {}});

    MCPRequest request{*std::move(id), *std::move(method), std::nullopt};
    if (const auto* params = message->find("params")) {
        const auto kind = kindOf(*params);
        if (kind != JSONKind::object && kind != JSONKind::array) {
            return failure(MCPMessageError{Kind::invalidParams, request.id, {}});
        }
        request.rawParams = *params;
    }
    return request;
}

MCPEra era(const MCPRequest& request) {
    return {protocolVersion(request)};
}

std::optional<std::string> protocolVersion(const MCPRequest& request) {
    const auto params = openParams(request);
    const auto meta = params ? openMeta(*params) : std::nullopt;
    const auto* version = meta ? meta->find(protocolVersionMetaKey) : nullptr;
    return version != nullptr ? jsonStringText(*version) : std::nullopt;
}

std::optional<MCPFailure> protocolMetaError(const MCPRequest& request) {
    const auto params = openParams(request);
    const auto meta = params ? openMeta(*params) : std::nullopt;
    if (!meta || !meta->hasKeyThat(isReserved)) return std::nullopt;
    const auto* version = meta->find(protocolVersionMetaKey);
    if (version == nullptr) {
        return MCPFailure{request.id, MCPErrorCode::invalidParams,
                          "_meta.\"io.modelcontextprotocol/protocolVersion\" is required alongside any other "
                          "io.modelcontextprotocol/* key",
                          std::nullopt};
    }
    if (kindOf(*version) != JSONKind::string) {
        return MCPFailure{request.id, MCPErrorCode::invalidParams,
                          "_meta.\"io.modelcontextprotocol/protocolVersion\" must be a string", std::nullopt};
    }
    return std::nullopt;
}

std::optional<MCPFailure> validateProtocolVersion(std::string_view version, const std::optional<MCPID>& id) {
    const auto& supported = supportedProtocolVersions;
    if (std::find(supported.begin(), supported.end(), version) != supported.end()) return std::nullopt;
    std::string data;
    JSONWriter writer(data);
    writer.beginObject();
    writer.key("requested");
    writer.string(version);
    writer.key("supported");
    writeSupportedVersions(writer);
    writer.endObject();
    return MCPFailure{id, MCPErrorCode::unsupportedProtocolVersion, "Unsupported protocol version",
                      std::move(data)};
}

std::string stripProtocolMeta(std::string params) {
    auto members = JSONMembers::parse(params);
    auto meta = members ? openMeta(*members) : std::nullopt;
    if (!meta) return params;
    meta->eraseKeysIf(isReserved);
    if (meta->empty()) {
        members->eraseKeysIf([](std::string_view key) { return key == "_meta"; });
    } else {
        members->set("_meta", meta->text());
    }
    return members->text();
}

std::string envelopingResult(std::string_view body, const std::vector<ExtraMember>& extra) {
    auto result = JSONMembers::parse(body).value_or(JSONMembers());
    result.set("resultType", R"("complete")");
    for (const auto& [key, json] : extra) result.set(key, std::string(json));
    return result.text();
}

std::string discoverResult(std::string_view serverName, std::string_view serverVersion) {
    std::string body;
    JSONWriter writer(body);
    writer.beginObject();
    writer.key("_meta");
    writer.beginObject();
    writer.key(serverInfoMetaKey);
    writeServerInfo(writer, serverName, serverVersion);
    writer.endObject();
    writer.key("cacheScope");
    writer.string("public");
    writeToolsCapability(writer);
    writer.key("resultType");
    writer.string("complete");
    writer.key("supportedVersions");
    writeSupportedVersions(writer);
    writer.key("ttlMs");
    writer.integer(3'600'000);
    writer.endObject();
    return body;
}

std::string legacyInitializeResult(std::string_view serverName, std::string_view serverVersion,
                                   std::string_view protocolVersion) {
    std::string body;
    JSONWriter writer(body);
    writer.beginObject();
    writeToolsCapability(writer);
    writer.key("protocolVersion");
    writer.string(protocolVersion);
    writer.key("serverInfo");
    writeServerInfo(writer, serverName, serverVersion);
    writer.endObject();
    return body;
}

std::string encode(const MCPResponse& response) {
    std::string line;
    JSONWriter writer(line);
    writer.beginObject();
    std::visit(overloaded{
                   [&](const MCPResult& result) {
                       writeID(writer, result.id);
                       writer.key("jsonrpc");
                       writer.string("2.0");
                       const auto kind = kindOf(result.body);
                       const bool isContainer = kind == JSONKind::object || kind == JSONKind::array;
                       const auto body = isContainer ? sortedJSON(result.body) : std::nullopt;
                       writer.key("result");
                       writer.raw(body ? *body : "{}");
                   },
                   [&](const MCPFailure& failed) {
                       writer.key("error");
                       writer.beginObject();
                       writer.key("code");
                       writer.integer(static_cast<int>(failed.code));
                       if (const auto data = failed.data ? sortedJSON(*failed.data) : std::nullopt) {
                           writer.key("data");
                           writer.raw(*data);
                       }
                       writer.key("message");
                       writer.string(failed.message);
                       writer.endObject();
                       writeID(writer, failed.id);
                       writer.key("jsonrpc");
                       writer.string("2.0");
                   },
               },
               response);
    writer.endObject();
    return line;
}

}  // namespace tarvo::MCPMessage
