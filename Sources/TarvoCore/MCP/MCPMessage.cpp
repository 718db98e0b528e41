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

/// The members of a request as JSON: views into its line, but for the params, which are sorted.
struct Envelope {
    std::optional<std::string_view> id;
    std::optional<std::string_view> jsonrpc;
    std::optional<std::string_view> method;
    std::optional<std::string> params;
};

/// Nothing when the line is not one JSON object, or gives a member twice, so that two readers could take it
/// for two requests.
std::optional<Envelope> openEnvelope(std::string_view line) {
    JSONReader reader(line);
    Envelope envelope;
    if (!reader.beginObject()) return std::nullopt;
    const auto takeOnce = [&](auto& member, auto json) {
        if (member) reader.fail(JSONFault::duplicateKey);
        member = std::move(json);
    };
    while (const auto key = reader.nextKey()) {
        if (*key == "id") {
            takeOnce(envelope.id, reader.raw());
        } else if (*key == "jsonrpc") {
            takeOnce(envelope.jsonrpc, reader.raw());
        } else if (*key == "method") {
            takeOnce(envelope.method, reader.raw());
        } else if (*key == "params") {
            takeOnce(envelope.params, sortedJSON(reader));
        } else {
            reader.skip();
        }
    }
    return reader.finish() ? std::optional(std::move(envelope)) : std::nullopt;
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

/// The object without the member whose value stands there; one comma goes with it.
std::string withoutMember(std::string_view object, std::size_t valueBegin, std::size_t valueEnd) {
    constexpr std::string_view whiteSpace = " \t\r\n";
    const auto name = object.rfind('"', object.rfind('"', valueBegin) - 1);
    const auto before = object.find_last_not_of(whiteSpace, name - 1);
    const auto after = object.find_first_not_of(whiteSpace, valueEnd);
    const bool isFirst = object[before] != ',';
    const bool hasNext = after != std::string_view::npos && object[after] == ',';
    const auto from = isFirst ? before + 1 : before;
    const auto to = isFirst && hasNext ? after + 1 : valueEnd;
    return std::string(object.substr(0, from)).append(object.substr(to));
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
    auto envelope = openEnvelope(line);
    if (!envelope) {
        const bool isOtherJSON = kindOf(line) != JSONKind::object && sortedJSON(line);
        return failure(MCPMessageError{isOtherJSON ? Kind::notJSONObject : Kind::syntax, std::nullopt, {}});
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
    if (envelope->params && !isContainer(*envelope->params))
        return failure(MCPMessageError{Kind::invalidParams, *id, {}});
    return MCPRequest{*std::move(id), *std::move(method), std::move(envelope->params)};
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
    const auto meta = metaOf(params);
    if (!meta || !holdsReservedKey(*meta)) return std::string(params);
    auto kept = JSONMembers::parse(*meta);
    if (!kept) return std::string(params);
    kept->eraseKeysIf(isReserved);
    const auto begin = static_cast<std::size_t>(meta->data() - params.data());
    const auto end = begin + meta->size();
    if (!kept->empty())
        return std::string(params.substr(0, begin)).append(kept->text()).append(params.substr(end));
    return withoutMember(params, begin, end);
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
                       line.reserve(result.body.size() + 128);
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
