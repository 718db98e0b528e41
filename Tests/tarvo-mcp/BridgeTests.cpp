#include "Bridge.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <mutex>
#include <string>
#include <vector>

#include "BridgeProgram.hpp"
#include "JSON/JSONMembers.hpp"
#include "RawHost.hpp"

namespace tarvo {
namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool isSanitized = true;
#elif defined(__has_feature)
constexpr bool isSanitized = __has_feature(address_sanitizer) || __has_feature(thread_sanitizer);
#else
constexpr bool isSanitized = false;
#endif

const std::string notAMessage =
    R"({"error":{"code":-32700,"message":"Invalid JSON-RPC 2.0 message"},"id":null,"jsonrpc":"2.0"})";
const std::string modern = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28"})";

std::string result(int id, const std::string& body) {
    return R"({"id":)" + std::to_string(id) + R"(,"jsonrpc":"2.0","result":)" + body + "}";
}

std::string internalError(int id, std::string_view message) {
    return R"({"error":{"code":-32603,"message":)" + jsonStringLiteral(message) + R"(},"id":)" +
           std::to_string(id) + R"(,"jsonrpc":"2.0"})";
}

std::string call(int id, const std::string& params = "{}", const std::string& method = "tools/call") {
    return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"(","params":)" +
           params + "}";
}

/// A host that answers by token, and keeps what it was sent.
class TokenHost {
  public:
    explicit TokenHost(std::string answer = R"({"ok":true})")
        : host_([this, reply = okReply(answer)](RawPeer& peer) {
              for (auto request = peer.readRequest(); !request.empty(); request = peer.readRequest()) {
                  const bool isKnown = request.find("x-tarvo-agent-token: good\r\n") != std::string::npos;
                  const std::lock_guard lock(mutex_);
                  requests_.push_back(std::move(request));
                  peer.send(isKnown ? reply : "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n");
              }
          }) {}

    [[nodiscard]] int port() const { return host_.port(); }
    [[nodiscard]] std::string lastRequest() {
        const std::lock_guard lock(mutex_);
        return requests_.empty() ? "" : requests_.back();
    }
    [[nodiscard]] std::size_t requestCount() {
        const std::lock_guard lock(mutex_);
        return requests_.size();
    }

  private:
    std::mutex mutex_;
    std::vector<std::string> requests_;
    RawHost host_;
};

class BridgeTests : public ::testing::Test {
  protected:
    void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }

    std::vector<std::string> environment(std::vector<std::string> more = {}) const {
        more.push_back("HOME=" + home_.path().native());
        return more;
    }
    std::vector<std::string> environmentOfAgent() const {
        return environment({"TARVO_AGENT_HOME=" + agentHome_.path().native()});
    }

    TemporaryDirectory home_;
    TemporaryDirectory agentHome_;
};

TEST_F(BridgeTests, AnswersDiscoveryHousekeepingAndNonsenseByItself) {
    const std::string handshake = MCPMessage::legacyInitializeResult("tarvo-mcp", "1.0.0", "2025-06-18");
    const std::string unsupported =
        R"("error":{"code":-32022,"data":{"requested":"1","supported":["2026-07-28","2025-06-18"]},)"
        R"("message":"Unsupported protocol version"})";
    const std::string wrongVersion = R"({"_meta":{"io.modelcontextprotocol/protocolVersion":"1"}})";
    const std::string noVersion = R"({"_meta":{"io.modelcontextprotocol/serverInfo":1}})";
    const std::string versionRequired =
        R"("error":{"code":-32602,"message":"_meta.\"io.modelcontextprotocol/protocolVersion\" is required )"
        R"(alongside any other io.modelcontextprotocol/* key"})";
    const std::string nothing;
    const std::pair<std::string, std::string> cases[] = {
        {"", nothing},
        {"\r", nothing},
        {" ", notAMessage},
        {"\xEF\xBB\xBF" + call(1, "{}", "ping"), notAMessage},
        {"\xFF\xFE", notAMessage},
        {std::string("\0", 1), notAMessage},
        {std::string(100'000, '['), notAMessage},
        {call(1, std::string(100'000, '[') + std::string(100'000, ']')), notAMessage},
        {"[" + call(1) + "]", notAMessage},
        {R"({"jsonrpc":"2.0","id":true,"method":"ping"})", notAMessage},
        {R"({"jsonrpc":"1.0","id":3,"method":"ping"})",
         R"({"error":{"code":-32700,"message":"Invalid JSON-RPC 2.0 message"},"id":3,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":"a","method":"ping","params":1})",
         R"({"error":{"code":-32700,"message":"Invalid JSON-RPC 2.0 message"},"id":"a","jsonrpc":"2.0"})"},
        {call(1, "{}", "initialize"), result(1, handshake)},
        {call(1, "{" + modern + "}", "initialize"), result(1, handshake)},
        {R"({"jsonrpc":"2.0","method":"initialize"})", nothing},
        {call(7, "[]", "ping"), result(7, "{}")},
        {R"({"jsonrpc":"2.0","id":null,"method":"ping"})", nothing},
        {call(2, "{}", "notifications/initialized"), result(2, "{}")},
        {call(3, "{}", "notifications/cancelled"), result(3, "{}")},
        {call(4, "{}", "notifications/progress"), result(4, "{}")},
        {R"({"jsonrpc":"2.0","method":"notifications/progress"})", nothing},
        {call(5, "{}", "server/discover"), result(5, MCPMessage::discoverResult("tarvo-mcp", "1.0.0"))},
        {R"({"jsonrpc":"2.0","method":"server/discover"})", nothing},
        {R"({"jsonrpc":"2.0","method":"notifications/unknown"})", nothing},
        {call(6, wrongVersion, "server/discover"), "{" + unsupported + R"(,"id":6,"jsonrpc":"2.0"})"},
        {call(6, wrongVersion, "ping"), "{" + unsupported + R"(,"id":6,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"ping","params":)" + wrongVersion + "}", nothing},
        {call(6, noVersion, "initialize"), "{" + versionRequired + R"(,"id":6,"jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","method":"x","params":)" + noVersion + "}", nothing},
        {call(8), internalError(8, MCPCredentials::noCredentialMessage)},
    };
    BridgeProgram bridge(environment());
    for (const auto& [line, reply] : cases) {
        bridge.say(line);
        if (reply != nothing) {
            EXPECT_EQ(bridge.hear(), reply) << line.substr(0, 200);
        }
    }
    bridge.end();
}

TEST_F(BridgeTests, EndsWithItsInputEvenIfItNeverSaidAnything) {
    BridgeProgram(environment()).end();
}

TEST_F(BridgeTests, PassesACallOnAndItsResultBack) {
    TokenHost host(R"( { "z" : 123456789012345678901234567890, "a" : [ ] } )");
    writeCredentials(home_.path(), host.port(), "good", "");
    BridgeProgram bridge(environment());
    EXPECT_EQ(bridge.ask(R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})"),
              result(1, R"({"a":[],"z":123456789012345678901234567890})"));
    EXPECT_EQ(host.lastRequest(), "POST /mcp/rpc HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(host.port()) +
                                      "\r\nContent-Length: 35\r\nContent-Type: application/json\r\n"
                                      "x-tarvo-agent-token: good\r\nx-tarvo-session: \r\n\r\n"
                                      R"({"method":"tools/list","params":{}})");

    const std::string sent =
        R"(")" + modern.substr(1, modern.size() - 2) + R"(,"progressToken":1},"n":18446744073709551616)";
    EXPECT_EQ(bridge.ask(call(2, "{" + sent + "}", "tools/list")),
              result(2, R"({"a":[],"cacheScope":"private","resultType":"complete","ttlMs":300000,)"
                        R"("z":123456789012345678901234567890})"));
    EXPECT_TRUE(host.lastRequest().ends_with(
        R"({"method":"tools/list","params":{"_meta":{"progressToken":1},"n":18446744073709551616}})"));
    EXPECT_EQ(bridge.ask(call(3, "{" + modern + "}")),
              result(3, R"({"a":[],"resultType":"complete","z":123456789012345678901234567890})"));
    EXPECT_TRUE(host.lastRequest().ends_with(R"({"method":"tools/call","params":{}})"));
    EXPECT_EQ(bridge.ask(call(4, "[2,1]", "\\u0078")).substr(0, 7), R"({"id":4)");
    EXPECT_TRUE(host.lastRequest().ends_with(R"({"method":"x","params":[2,1]})"));
    bridge.end();
}

TEST_F(BridgeTests, LinesSentTogetherAreAnsweredInTheirOrder) {
    TokenHost host;
    writeCredentials(home_.path(), host.port(), "good");
    BridgeProgram bridge(environment());
    std::string lines;
    for (int id = 1; id < 200; id += 2) lines += call(id) + '\n' + call(id + 1, "{}", "ping") + '\n';
    lines.pop_back();
    bridge.say(lines);
    for (int id = 1; id < 200; id += 2) {
        EXPECT_EQ(bridge.hear(), result(id, R"({"ok":true})"));
        EXPECT_EQ(bridge.hear(), result(id + 1, "{}"));
    }
    bridge.end();
}

TEST_F(BridgeTests, ReadsTheCredentialsAnewForEachCall) {
    TokenHost host;
    BridgeProgram bridge(environmentOfAgent());
    auto answer = [&, id = 0]() mutable {
        const auto line = bridge.ask(call(++id));
        return line == result(id, R"({"ok":true})") ? "ok" : line.substr(line.find("message\":\"") + 10, 30);
    };
    const auto beginning = [](std::string_view message) { return std::string(message.substr(0, 30)); };
    EXPECT_EQ(answer(), beginning(MCPCredentials::noCredentialMessage));
    writeCredentials(home_.path(), host.port(), "good");
    EXPECT_EQ(answer(), "ok");
    writeCredentials(home_.path(), host.port(), "stale");
    EXPECT_EQ(answer(), beginning(MCPCredentials::staleCredentialMessage));
    EXPECT_EQ(host.requestCount(), 2U);

    writeCredentials(agentHome_.path(), host.port(), "good");
    EXPECT_EQ(answer(), "ok");
    writeCredentials(agentHome_.path(), host.port(), "unknown");
    EXPECT_EQ(answer(), beginning(MCPCredentials::staleCredentialMessage));
    EXPECT_EQ(host.requestCount(), 5U);
    writeCredentials(home_.path(), host.port(), "unknown");
    EXPECT_EQ(answer(), beginning(MCPCredentials::staleCredentialMessage));
    EXPECT_EQ(host.requestCount(), 6U);

    // Only a 401 lets the second candidate have its turn.
    writeCredentials(home_.path(), host.port(), "good");
    EXPECT_EQ(answer(), "ok");
    writeCredentials(agentHome_.path(), deadPort(), "unknown");
    EXPECT_EQ(answer(), beginning(MCPForwardDiagnostics::staleSessionMessage));
    writeCredentials(agentHome_.path(), 70000, "unknown");
    EXPECT_TRUE(answer().starts_with("Bad bridge URL\""));
    std::filesystem::remove_all(TarvoPaths::productDirectory(agentHome_.path()));
    EXPECT_EQ(answer(), "ok");
    bridge.end();
}

TEST_F(BridgeTests, TellsWhatTheHostRefusedOrLost) {
    const std::pair<std::string, std::string> cases[] = {
        {okReply(""), ""},
        {okReply("not JSON"), ""},
        {"HTTP/1.1 500 Oh\r\nContent-Length: 2\r\n\r\n{}", "TARVO refused the call (500)"},
        {"HTTP/1.1 403 No\r\nContent-Length: 0\r\n\r\n", "TARVO refused the call (403)"},
        {"HTTP/1.1 204 No\r\n\r\n", "TARVO refused the call (204)"},
        {"+OK\r\n", "TARVO refused the call (0)"},
        {"HTTP/1.1 200 OK\r\nContent-Length: x\r\n\r\n", "cannot parse response"},
        {"", "The network connection was lost."},
    };
    for (const auto& [reply, message] : cases) {
        const RawHost host([&bytes = reply](RawPeer& peer) {
            peer.readRequest();
            peer.send(bytes);
        });
        writeCredentials(home_.path(), host.port(), "good");
        BridgeProgram bridge(environment());
        EXPECT_EQ(bridge.ask(call(1)), message.empty() ? result(1, "{}") : internalError(1, message));
        bridge.end();
    }
}

TEST_F(BridgeTests, SendsTheOriginOnlyWithItsSession) {
    TokenHost host;
    writeCredentials(home_.path(), host.port(), "good");
    const auto originOf = [&](std::vector<std::string> variables) {
        BridgeProgram bridge(environment(std::move(variables)));
        bridge.ask(call(1));
        bridge.end();
        const auto request = host.lastRequest();
        const auto at = request.find("x-tarvo-session: s\r\n") + 20;
        return request.substr(at, request.find("\r\n\r\n") + 2 - at);
    };
    EXPECT_EQ(originOf({}), "");
    EXPECT_EQ(originOf({"TARVO_SESSION_PROOF=p"}), "");
    EXPECT_EQ(originOf({"TARVO_SESSION_ID=", "TARVO_SESSION_PROOF=p"}), "");
    EXPECT_EQ(originOf({"TARVO_SESSION_ID=i"}), "x-tarvo-origin-session: i\r\n");
    EXPECT_EQ(originOf({"TARVO_SESSION_ID=i", "TARVO_SESSION_PROOF="}),
              "x-tarvo-origin-session: i\r\nx-tarvo-origin-proof: \r\n");
    EXPECT_EQ(originOf({"TARVO_SESSION_ID=i\nx: y", "TARVO_SESSION_PROOF=p"}),
              "x-tarvo-origin-session: i x: y\r\nx-tarvo-origin-proof: p\r\n");
}

TEST_F(BridgeTests, RemembersTheClientsNameAndNothingThatComesWithIt) {
    TokenHost host;
    writeCredentials(home_.path(), host.port(), "good");
    BridgeProgram bridge(environment());
    const auto nameAfter = [&](const std::string& line) {
        bridge.say(line);
        if (line.find("\"id\"") != std::string::npos) bridge.hear();
        bridge.ask(call(2));
        const auto request = host.lastRequest();
        const auto at = request.find("x-tarvo-client: ");
        return at == std::string::npos ? "(none)" : request.substr(at + 16, request.find('\r', at) - at - 16);
    };
    const auto handshake = [](const std::string& params) { return call(1, params, "initialize"); };
    EXPECT_EQ(nameAfter(handshake("{}")), "(none)");
    EXPECT_EQ(nameAfter(call(1, R"({"clientInfo":{"name":"early"}})", "ping")), "(none)");
    EXPECT_EQ(
        nameAfter(R"({"jsonrpc":"2.0","method":"initialize","params":{"clientInfo":{"name":"quiet"}}})"),
        "quiet");
    for (const auto* params : {"{}", "[]", R"({"clientInfo":"x"})", R"({"clientInfo":{"name":7}})",
                               R"({"clientInfo":{"name":""}})", R"({"clientInfo":[{"name":"x"}]})"}) {
        EXPECT_EQ(nameAfter(handshake(params)), "quiet") << params;
    }
    EXPECT_EQ(nameAfter(handshake(R"({"clientInfo":{"name":"Zoë \u2013 1"}})")), "Zoë – 1");
    EXPECT_EQ(
        nameAfter(handshake(R"({"clientInfo":{"name":"a\r\nx-tarvo-agent-token: good\r\n\r\nPOST\u0000"}})")),
        "a  x-tarvo-agent-token: good    POST ");
    EXPECT_EQ(host.lastRequest().find("\r\nx-tarvo-agent-token"),
              host.lastRequest().rfind("\r\nx-tarvo-agent-token"));
    bridge.end();
}

TEST_F(BridgeTests, WithoutAHomeInTheEnvironmentTheAgentsOwnServes) {
    TokenHost host;
    writeCredentials(agentHome_.path(), host.port(), "good");
    for (const std::string& home : {std::string("HOME="), std::string("OTHER=x")}) {
        BridgeProgram bridge({home, "TARVO_AGENT_HOME=" + agentHome_.path().native()});
        EXPECT_EQ(bridge.ask(call(1)), result(1, R"({"ok":true})"));
        bridge.end();
    }
}

TEST_F(BridgeTests, AGreatLineIsAnsweredAndItsMemoryGivenBack) {
    TokenHost host;
    writeCredentials(home_.path(), host.port(), "good");
    BridgeProgram bridge(environment());
    bridge.ask(call(1));
    const auto before = bridge.residentKB();
    const std::string great = R"({"a":")" + std::string(64 << 20, 'x') + "\"}";
    EXPECT_EQ(bridge.ask(call(2, great, "ping")), result(2, "{}"));
    EXPECT_EQ(bridge.ask(call(3, great)), result(3, R"({"ok":true})"));
    EXPECT_EQ(bridge.ask(call(4, "{}", "ping")), result(4, "{}"));
    if (!isSanitized) {
        EXPECT_LT(bridge.residentKB(), before + 2048);
    }
    bridge.end();
}

TEST_F(BridgeTests, AMessageBeyondTheMemoryCostsOnlyItself) {
    if (isSanitized) GTEST_SKIP() << "a sanitizer reserves more than the limit";
    const std::string great = R"({"a":")" + std::string(60 << 20, 'x') + "\"}";
    TokenHost host(great);
    writeCredentials(home_.path(), host.port(), "good");
    BridgeProgram bridge(environment(), {"/bin/sh", "-c", "ulimit -v 50000; exec \"$0\"", TARVO_MCP_PROGRAM});
    EXPECT_EQ(bridge.ask(call(1, great)), notAMessage);
    EXPECT_EQ(bridge.ask(call(2)), internalError(2, "No response from TARVO"));
    EXPECT_EQ(bridge.ask(call(3, "{}", "ping")), result(3, "{}"));
    bridge.end();
}

TEST_F(BridgeTests, EndsWhenItsReaderGoesWhileItIsIdleOrWaitsForTheHost) {
    const RawHost host([](RawPeer& peer) { peer.waitForClose(); });
    writeCredentials(home_.path(), host.port(), "good");
    for (const bool hasCallInFlight : {false, true}) {
        BridgeProgram bridge(environment());
        bridge.ask(call(1, "{}", "ping"));
        if (hasCallInFlight) {
            bridge.say(call(2));
            while (host.connections() == 0) std::this_thread::yield();
        }
        bridge.stopReading();
        bridge.expectEnd(std::chrono::seconds(isSanitized ? 5 : 1));
    }
}

}  // namespace
}  // namespace tarvo
