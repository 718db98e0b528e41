#include "MCP/MCPMessage.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tarvo {
namespace {

const std::string versionKey(MCPMessage::protocolVersionMetaKey);

MCPRequest call(std::optional<std::string> params) {
    return {MCPID(7), "tools/call", std::move(params)};
}

std::string meta(const std::string& members) {
    return R"({"_meta":{)" + members + R"(},"name":"x"})";
}

TEST(MCPMessageTests, ALineThatIsNoRequestTellsWhyAndWhoseItWas) {
    const MCPID three(3);
    const std::pair<std::string, MCPMessageError> cases[] = {
        {"   ", {MCPMessageError::Kind::syntax, {}, ""}},
        {"{", {MCPMessageError::Kind::syntax, {}, ""}},
        {R"({"jsonrpc":"2.0","id":3,"method":"x"} {})", {MCPMessageError::Kind::syntax, {}, ""}},
        {R"({"jsonrpc":"2.0","id":3,"id":4,"method":"x"})", {MCPMessageError::Kind::syntax, {}, ""}},
        {R"({"jsonrpc":"2.0","id":3,"method":"x","m\u0065thod":"y"})",
         {MCPMessageError::Kind::syntax, {}, ""}},
        {R"({"jsonrpc":"2.0","id":3,"method":"x","params":{"a":{"b":1,"b":2}}})",
         {MCPMessageError::Kind::syntax, {}, ""}},
        {"{\"jsonrpc\":\"2.0\",\"id\":3,\"method\":\"\xFF\"}", {MCPMessageError::Kind::syntax, {}, ""}},
        {std::string("{\"jsonrpc\":\"2.0\",\0\"id\":3}", 25), {MCPMessageError::Kind::syntax, {}, ""}},
        {std::string(100'000, '['), {MCPMessageError::Kind::syntax, {}, ""}},
        {R"([{"jsonrpc":"2.0","id":3,"method":"x"}])", {MCPMessageError::Kind::notJSONObject, {}, ""}},
        {"null", {MCPMessageError::Kind::notJSONObject, {}, ""}},
        {R"("text")", {MCPMessageError::Kind::notJSONObject, {}, ""}},
        {R"({"jsonrpc":"2.0","id":1.5,"method":"x"})", {MCPMessageError::Kind::invalidID, {}, ""}},
        {R"({"jsonrpc":"2.0","id":true,"method":"x"})", {MCPMessageError::Kind::invalidID, {}, ""}},
        {R"({"jsonrpc":"2.0","id":[1],"method":"x"})", {MCPMessageError::Kind::invalidID, {}, ""}},
        {R"({"jsonrpc":"2.0","id":{},"method":"x"})", {MCPMessageError::Kind::invalidID, {}, ""}},
        {R"({"jsonrpc":"2.0","id":9223372036854775808,"method":"x"})",
         {MCPMessageError::Kind::invalidID, {}, ""}},
        {R"({"jsonrpc":"1.0","id":1.5})", {MCPMessageError::Kind::invalidID, {}, ""}},
        {R"({"jsonrpc":"1.0","id":3,"method":"x"})",
         {MCPMessageError::Kind::unsupportedProtocol, three, "1.0"}},
        {R"({"jsonrpc":2.0,"id":3,"method":"x"})", {MCPMessageError::Kind::unsupportedProtocol, three, ""}},
        {R"({"id":"three","method":"x"})", {MCPMessageError::Kind::unsupportedProtocol, MCPID("three"), ""}},
        {R"({"jsonrpc":"2.0","id":3})", {MCPMessageError::Kind::missingMethod, three, ""}},
        {R"({"jsonrpc":"2.0","id":3,"method":null,"params":5})",
         {MCPMessageError::Kind::missingMethod, three, ""}},
        {R"({"jsonrpc":"2.0","id":3,"method":"x","params":5})",
         {MCPMessageError::Kind::invalidParams, three, ""}},
        {R"({"jsonrpc":"2.0","id":3,"method":"x","params":null})",
         {MCPMessageError::Kind::invalidParams, three, ""}},
        {R"({"jsonrpc":"2.0","method":"x","params":"y"})", {MCPMessageError::Kind::invalidParams, {}, ""}},
    };
    for (const auto& [line, error] : cases) {
        const auto request = MCPMessage::decodeRequest(line);
        ASSERT_FALSE(request) << line;
        EXPECT_EQ(request.error(), error) << line.substr(0, 200);
    }
}

TEST(MCPMessageTests, ARequestKeepsItsIdItsMethodAndEveryDigitOfItsParams) {
    const std::pair<std::string, MCPRequest> cases[] = {
        {R"({"jsonrpc":"2.0","method":""})", {{}, "", {}}},
        {R"({"jsonrpc":"2.0","id":null,"method":"x","params":[]})", {{}, "x", "[]"}},
        {R"({"jsonrpc":"2.0","id":-9223372036854775808,"method":"x"})", {MCPID(INT64_MIN), "x", {}}},
        {R"({"jsonrpc":"2.0","id":"","method":"\u0078\/y","other":[1]})", {MCPID(""), "x/y", {}}},
        {R"( {"params" : {"b" : 1.50, "a" : [ 123456789012345678901234567890 , 1e400 ]} , "id":7, "jsonrpc":"2.0", "method":"x"} )",
         {MCPID(7), "x", R"({"a":[123456789012345678901234567890,1e400],"b":1.50})"}},
    };
    for (const auto& [line, request] : cases) {
        const auto decoded = MCPMessage::decodeRequest(line);
        ASSERT_TRUE(decoded) << line;
        EXPECT_EQ(*decoded, request) << line;
    }
}

TEST(MCPMessageTests, AVersionIsReadOnlyFromWhereItBelongs) {
    const std::pair<std::optional<std::string>, std::optional<std::string>> cases[] = {
        {std::nullopt, std::nullopt},
        {"[]", std::nullopt},
        {"{", std::nullopt},
        {R"({"_meta":[]})", std::nullopt},
        {R"({"name":{"_meta":{")" + versionKey + R"(":"2026-07-28"}}})", std::nullopt},
        {meta('"' + versionKey + R"(":7)"), std::nullopt},
        {meta('"' + versionKey + R"(":"")"), ""},
        {meta(R"("io.modelcontextprotocol\/protocolVersion":"2026\u002d07-28")"), "2026-07-28"},
    };
    for (const auto& [params, version] : cases) {
        EXPECT_EQ(MCPMessage::protocolVersion(call(params)), version) << params.value_or("none");
        EXPECT_EQ(MCPMessage::era(call(params)), MCPEra{version});
        EXPECT_EQ(MCPMessage::era(call(params)).isModern(), version.has_value());
    }
}

TEST(MCPMessageTests, ReservedKeysNeedAVersionOfText) {
    const auto refusal = [](const std::string& members) {
        const auto failure = MCPMessage::protocolMetaError(call(meta(members)));
        if (failure) {
            EXPECT_EQ(failure->id, MCPID(7));
            EXPECT_EQ(failure->code, MCPErrorCode::invalidParams);
            EXPECT_FALSE(failure->data);
        }
        return failure ? failure->message : "";
    };
    const std::string required =
        "_meta.\"io.modelcontextprotocol/protocolVersion\" is required alongside any other "
        "io.modelcontextprotocol/* key";
    const std::string text = "_meta.\"io.modelcontextprotocol/protocolVersion\" must be a string";
    EXPECT_EQ(refusal(R"("io.modelcontextprotocol/serverInfo":{})"), required);
    EXPECT_EQ(refusal(R"("a":1,"io.modelcontextprotocol/":1)"), required);
    EXPECT_EQ(refusal('"' + versionKey + R"(":20260728)"), text);
    EXPECT_EQ(refusal('"' + versionKey + R"(":null)"), text);
    EXPECT_EQ(refusal('"' + versionKey + R"(":"nonsense","io.modelcontextprotocol/x":1)"), "");
    EXPECT_EQ(refusal(R"("progressToken":1,"io.modelcontextprotocol":2)"), "");
    for (const auto& params : {std::optional<std::string>(), std::optional<std::string>("[1]"),
                               std::optional<std::string>(R"({"_meta":"io.modelcontextprotocol/x"})")}) {
        EXPECT_FALSE(MCPMessage::protocolMetaError(call(params)));
    }
}

TEST(MCPMessageTests, OnlyTheTwoVersionsAreSupportedToTheLetter) {
    EXPECT_FALSE(MCPMessage::validateProtocolVersion("2026-07-28", MCPID(1)));
    EXPECT_FALSE(MCPMessage::validateProtocolVersion("2025-06-18", MCPID(1)));
    for (const std::string version : {"2025-06-19", "2026-07-2", "2026-07-28 ", ""}) {
        EXPECT_EQ(
            MCPMessage::validateProtocolVersion(version, MCPID("a")),
            (MCPFailure{MCPID("a"), MCPErrorCode::unsupportedProtocolVersion, "Unsupported protocol version",
                        R"({"requested":")" + version + R"(","supported":["2026-07-28","2025-06-18"]})"}));
    }
}

TEST(MCPMessageTests, StrippingLeavesNoReservedKeyAndNoEmptyMeta) {
    const std::string reserved = R"("io.modelcontextprotocol/x":{"a":[1]})";
    const std::pair<std::string, std::string> cases[] = {
        {"[1,2]", "[1,2]"},
        {"{}", "{}"},
        {R"({"_meta":[]})", R"({"_meta":[]})"},
        {R"({"_meta":{}})", R"({"_meta":{}})"},
        {R"({"_meta":{"progressToken":3},"a":1})", R"({"_meta":{"progressToken":3},"a":1})"},
        {R"({"_meta":{)" + reserved + "}}", "{}"},
        {R"({"_meta":{)" + reserved + R"(},"a":{"_meta":{)" + reserved + "}}}",
         R"({"a":{"_meta":{)" + reserved + "}}}"},
        {R"({"Z":"\"","_meta":{)" + reserved + "}}", R"({"Z":"\""})"},
        {R"({"Z":1,"\u005fmeta":{)" + reserved + R"(},"a":2})", R"({"Z":1,"a":2})"},
        {R"({ "_meta" : {)" + reserved + R"(} , "a" : 2 })", R"({ "a" : 2 })"},
        {R"({"_meta":{)" + reserved + R"(,"progressToken":12345678901234567890},"a":1})",
         R"({"_meta":{"progressToken":12345678901234567890},"a":1})"},
    };
    for (const auto& [params, stripped] : cases) {
        EXPECT_EQ(MCPMessage::stripProtocolMeta(params), stripped) << params;
        EXPECT_EQ(MCPMessage::stripProtocolMeta(stripped), stripped) << params;
    }
}

TEST(MCPMessageTests, AModernResultIsAnObjectThatIsComplete) {
    EXPECT_EQ(MCPMessage::envelopingResult(R"({"z":1,"resultType":"partial","content":[]})", {}),
              R"({"content":[],"resultType":"complete","z":1})");
    EXPECT_EQ(MCPMessage::envelopingResult(
                  "[1,2]", {{"ttlMs", "300000"}, {"cacheScope", R"("private")"}, {"resultType", "0"}}),
              R"({"cacheScope":"private","resultType":0,"ttlMs":300000})");
    EXPECT_EQ(MCPMessage::envelopingResult("not JSON", {}), R"({"resultType":"complete"})");
}

TEST(MCPMessageTests, TheBodiesMadeHereStandInTheirOrder) {
    EXPECT_EQ(MCPMessage::discoverResult("s\"", "1"),
              R"({"_meta":{"io.modelcontextprotocol/serverInfo":{"name":"s\"","version":"1"}},)"
              R"("cacheScope":"public","capabilities":{"tools":{}},"resultType":"complete",)"
              R"("supportedVersions":["2026-07-28","2025-06-18"],"ttlMs":3600000})");
    EXPECT_EQ(MCPMessage::legacyInitializeResult("s", "1", "2025-06-18"),
              R"({"capabilities":{"tools":{}},"protocolVersion":"2025-06-18",)"
              R"("serverInfo":{"name":"s","version":"1"}})");
}

TEST(MCPMessageTests, EveryResponseIsOneLineThatHasAResultOrAnError) {
    const std::pair<MCPResponse, std::string> cases[] = {
        {MCPResult{MCPID(-1), " {\n \"b\" : 1 , \"a\" : {\"d\":12345678901234567890,\"c\":2} } "},
         R"({"id":-1,"jsonrpc":"2.0","result":{"a":{"c":2,"d":12345678901234567890},"b":1}})"},
        {MCPResult{MCPID("a\n\x01"), "[]"}, R"({"id":"a\n\u0001","jsonrpc":"2.0","result":[]})"},
        {MCPResult{{}, "7"}, R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {MCPResult{{}, "{\"a\":1} trailing"}, R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {MCPResult{{}, ""}, R"({"id":null,"jsonrpc":"2.0","result":{}})"},
        {MCPFailure{{}, MCPErrorCode::parseError, "– \"x\"\n", {}},
         R"({"error":{"code":-32700,"message":"– \"x\"\n"},"id":null,"jsonrpc":"2.0"})"},
        {MCPFailure{MCPID(1), MCPErrorCode::unsupportedProtocolVersion, "m", R"({"b":[2],"a":1})"},
         R"({"error":{"code":-32022,"data":{"a":1,"b":[2]},"message":"m"},"id":1,"jsonrpc":"2.0"})"},
        {MCPFailure{MCPID(1), MCPErrorCode::internalError, "m", "{"},
         R"({"error":{"code":-32603,"message":"m"},"id":1,"jsonrpc":"2.0"})"},
    };
    for (const auto& [response, line] : cases) EXPECT_EQ(MCPMessage::encode(response), line);
}

}  // namespace
}  // namespace tarvo
