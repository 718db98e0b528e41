#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "Platform/Result.hpp"

/// The JSON-RPC 2.0 messages of the Model Context Protocol, as pure functions over one line of text at a
/// time.
///
/// Two eras are spoken at once: in the modern one every request names its protocol version under a reserved
/// `_meta` key, in the legacy one a handshake comes first and no such key is there. Bodies and params stay
/// JSON text on their way through, with their members sorted: numbers keep their digits, whatever their size.
namespace tarvo {

using MCPID = std::variant<std::string, std::int64_t>;

struct MCPRequest {
    /// Absent for a notification, and for an explicit null.
    std::optional<MCPID> id;
    std::string method;
    /// The `params` member as JSON text, an object or an array.
    std::optional<std::string> rawParams;
    bool operator==(const MCPRequest&) const = default;
};

enum class MCPErrorCode : int {
    parseError = -32700,
    invalidRequest = -32600,
    methodNotFound = -32601,
    invalidParams = -32602,
    internalError = -32603,
    unsupportedProtocolVersion = -32022,
};

struct MCPResult {
    std::optional<MCPID> id;
    std::string body;
    /// The body is one of those made here, sorted already: encoding does not look at it again.
    bool isSorted = false;
    bool operator==(const MCPResult&) const = default;
};
struct MCPFailure {
    std::optional<MCPID> id;
    MCPErrorCode code;
    std::string message;
    std::optional<std::string> data;
    bool operator==(const MCPFailure&) const = default;
};
using MCPResponse = std::variant<MCPResult, MCPFailure>;

/// Why a line is no request. The three cases that know the request's id carry it.
struct MCPMessageError {
    enum class Kind { syntax, notJSONObject, invalidID, unsupportedProtocol, missingMethod, invalidParams };
    Kind kind;
    std::optional<MCPID> id;
    /// The `jsonrpc` text found, for `unsupportedProtocol`; empty when it is missing or no text.
    std::string jsonrpc;
    bool operator==(const MCPMessageError&) const = default;
};

/// Modern with the protocol version that the request names, or legacy.
struct MCPEra {
    std::optional<std::string> protocolVersion;
    [[nodiscard]] bool isModern() const { return protocolVersion.has_value(); }
    bool operator==(const MCPEra&) const = default;
};

namespace MCPMessage {

inline constexpr std::string_view protocolVersionMetaKey = "io.modelcontextprotocol/protocolVersion";
inline constexpr std::string_view serverInfoMetaKey = "io.modelcontextprotocol/serverInfo";
inline constexpr std::string_view reservedKeyPrefix = "io.modelcontextprotocol/";
/// In the order in which they are reported.
inline constexpr std::array<std::string_view, 2> supportedProtocolVersions = {"2026-07-28", "2025-06-18"};

Result<MCPRequest, MCPMessageError> decodeRequest(std::string_view line);

MCPEra era(const MCPRequest& request);
std::optional<std::string> protocolVersion(const MCPRequest& request);
/// The failure for reserved `_meta` keys without a usable version, if any.
std::optional<MCPFailure> protocolMetaError(const MCPRequest& request);
std::optional<MCPFailure> validateProtocolVersion(std::string_view version, const std::optional<MCPID>& id);

/// Params (JSON text) without the reserved keys of their `_meta`, and without a `_meta` that held nothing
/// else.
std::string stripProtocolMeta(std::string_view params);

/// A member to be set in a result: its name and its JSON text.
using ExtraMember = std::pair<std::string_view, std::string_view>;
/// The body as a modern result: `resultType` "complete" and the extra members set; a body that is no object
/// is lost.
std::string envelopingResult(std::string_view body, const std::vector<ExtraMember>& extra);
std::string discoverResult(std::string_view serverName, std::string_view serverVersion);
std::string legacyInitializeResult(std::string_view serverName, std::string_view serverVersion,
                                   std::string_view protocolVersion);

/// One line of JSON, without its line feed.
std::string encode(const MCPResponse& response);

}  // namespace MCPMessage
}  // namespace tarvo
