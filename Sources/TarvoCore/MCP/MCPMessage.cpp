#include "MCP/MCPMessage.hpp"

#include <algorithm>

#include "JSON/JSONMembers.hpp"
#include "JSON/JSONWriter.hpp"

namespace tarvo::MCPMessage {
namespace {

JSONKind kindOf(std::string_view json) {
    return JSONReader(json).kind();
}

bool isContainer(std::string_view json) {
    const auto kind = kindOf(json);
    return kind == JSONKind::object || kind == JSONKind::array;
}

/// The object under `_meta`, when the params are an object and hold one.
std::optional<std::string_view> metaOf(std::string_view params) {
    const auto meta = jsonMember(params, "_meta");
    return meta && kindOf(*meta) == JSONKind::object ? meta : std::nullopt;
}

std::optional<std::string_view> metaOf(const MCPRequest& request) {
    return request.rawParams ? metaOf(*request.rawParams) : std::nullopt;
}

bool isReserved(std::string_view key) {
    return key.starts_with(reservedKeyPrefix);
}

bool holdsReservedKey(std::string_view meta) {
    JSONReader reader(meta);
    reader.beginObject();
    while (const auto key = reader.nextKey()) {
        if (isReserved(*key)) return true;
        reader.skip();
    }
    return false;
}

/// The members of a request as they stand in its line.
struct Envelope {
    std::optional<std::string_view> id;
    std::optional<std::string_view> jsonrpc;
    std::optional<std::string_view> method;
    std::optional<std::string_view> params;

    std::optional<std::string_view>* memberCalled(std::string_view name) {
        if (name == "id") return &id;
        if (name == "jsonrpc") return &jsonrpc;
        if (name == "method") return &method;
        if (name == "params") return &params;
        return nullptr;
    }
};

/// Nothing when the line is not one JSON object, or gives one of these members twice, so that two readers
/// could take it for two requests.
std::optional<Envelope> openEnvelope(std::string_view line) {
    JSONReader reader(line);
    Envelope envelope;
    if (!reader.beginObject()) return std::nullopt;
    while (const auto key = reader.nextKey()) {
        auto* const member = envelope.memberCalled(*key);
        const auto value = reader.raw();
        if (member == nullptr) continue;
        if (*member) return std::nullopt;
        *member = value;
    }
    return reader.finish() ? std::optional(envelope) : std::nullopt;
}

/// A missing or null id is none; a text or a whole number of 64 bits is one; everything else is refused.
Result<std::optional<MCPID>, MCPMessageError> decodeID(std::optional<std::string_view> json) {
    if (!json || kindOf(*json) == JSONKind::null) return std::nullopt;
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
    const auto notAnObject = [&] {
        const bool isOtherJSON = kindOf(line) != JSONKind::object && sortedJSON(line);
        return failure(MCPMessageError{isOtherJSON ? Kind::notJSONObject : Kind::syntax, std::nullopt, {}});
    };
    const auto envelope = openEnvelope(line);
    if (!envelope) return notAnObject();
    std::optional<std::string> params;
    if (envelope->params) {
        params = sortedJSON(*envelope->params);
        if (!params) return notAnObject();
    }

    auto id = decodeID(envelope->id);
    if (!id) return failure(id.error());
    const auto textOf = [](std::optional<std::string_view> json) {
        return json ? jsonStringText(*json) : std::nullopt;
    };
    const auto jsonrpc = textOf(envelope->jsonrpc);
    if (jsonrpc != "2.0")
        return failure(MCPMessageError{Kind::unsupportedProtocol, *id, jsonrpc.value_or("")});
    auto method = textOf(envelope->method);
    if (!method) return failure(MCPMessageError{Kind::missingMethod, *id, {}});
    if (params && !isContainer(*params)) return failure(MCPMessageError{Kind::invalidParams, *id, {}});
    return MCPRequest{*std::move(id), *std::move(method), std::move(params)};
}

MCPEra era(const MCPRequest& request) {
    return {protocolVersion(request)};
}

std::optional<std::string> protocolVersion(const MCPRequest& request) {
    const auto meta = metaOf(request);
    const auto version = meta ? jsonMember(*meta, protocolVersionMetaKey) : std::nullopt;
    return version ? jsonStringText(*version) : std::nullopt;
}

std::optional<MCPFailure> protocolMetaError(const MCPRequest& request) {
    const auto meta = metaOf(request);
    if (!meta || !holdsReservedKey(*meta)) return std::nullopt;
    const auto version = jsonMember(*meta, protocolVersionMetaKey);
    if (!version) {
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

std::string stripProtocolMeta(std::string_view params) {
    const auto protocolMeta = metaOf(params);
    if (!protocolMeta || !holdsReservedKey(*protocolMeta)) return std::string(params);
    auto meta = JSONMembers::parse(*protocolMeta);
    if (!meta) return std::string(params);
    meta->eraseKeysIf(isReserved);
    std::string stripped;
    JSONWriter writer(stripped);
    JSONReader reader(params);
    reader.beginObject();
    writer.beginObject();
    while (const auto key = reader.nextKey()) {
        const bool isMeta = *key == "_meta";
        if (!isMeta || !meta->empty()) writer.key(*key);
        const auto value = reader.raw();
        if (!value) return std::string(params);
        if (!isMeta) {
            writer.raw(*value);
        } else if (!meta->empty()) {
            writer.raw(meta->text());
        }
    }
    if (!reader.finish()) return std::string(params);
    writer.endObject();
    return stripped;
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
                       writer.key("result");
                       if (result.isSorted) {
                           writer.raw(result.body);
                           return;
                       }
                       const auto body = isContainer(result.body) ? sortedJSON(result.body) : std::nullopt;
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
