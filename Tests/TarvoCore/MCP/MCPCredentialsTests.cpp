#include "MCP/MCPCredentials.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "MCP/MCPForwardDiagnostics.hpp"
#include "MCP/TarvoPaths.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using LoadError = MCPCredentials::LoadError;
using Source = MCPCredentials::Source;

class MCPCredentialsTests : public ::testing::Test {
  protected:
    static void write(const fs::path& home, const std::string& text) {
        const auto file = TarvoPaths::mcpCredentialFile(home);
        ASSERT_TRUE(createDirectories(file.parent_path()));
        ASSERT_TRUE(writeFileAtomically(file, text, 0600));
    }
    static void write(const fs::path& home, int port, const std::string& token, const std::string& session) {
        write(home, R"({"port":)" + std::to_string(port) + R"(,"token":")" + token + R"(","sessionID":")" +
                        session + "\"}");
    }

    TemporaryDirectory directory_;
    fs::path agentHome_ = directory_ / "agent";
    fs::path hostHome_ = directory_ / "host";
};

TEST_F(MCPCredentialsTests, OnlyACompleteFileIsACredential) {
    const std::pair<std::string, LoadError> cases[] = {
        {"", LoadError::malformed},
        {"[]", LoadError::malformed},
        {"{", LoadError::malformed},
        {R"({"port":1,"token":"t"})", LoadError::malformed},
        {R"({"port":"1","token":"t","sessionID":""})", LoadError::malformed},
        {R"({"port":1.5,"token":"t","sessionID":""})", LoadError::malformed},
        {R"({"port":99999999999999999999,"token":"t","sessionID":""})", LoadError::malformed},
        {R"({"port":1,"token":null,"sessionID":""})", LoadError::malformed},
        {R"({"port":1,"token":"t","sessionID":""} x)", LoadError::malformed},
        {"{\"port\":1,\"token\":\"\xC3\",\"sessionID\":\"\"}", LoadError::malformed},
        {R"({"port":1,"token":"","sessionID":"s"})", LoadError::incomplete},
        {R"({"port":0,"token":"t","sessionID":"s"})", LoadError::incomplete},
        {R"({"port":-8080,"token":"t","sessionID":"s"})", LoadError::incomplete},
        {R"({"port":1,"token":"t","sessionID":"s"})" + std::string(64 * 1024, ' '), LoadError::unreadable},
    };
    for (const auto& [text, error] : cases) {
        write(hostHome_, text);
        const auto loaded = MCPCredentials::load(hostHome_);
        ASSERT_FALSE(loaded) << text;
        EXPECT_EQ(loaded.error(), error) << text.substr(0, 100);
        EXPECT_TRUE(MCPCredentials::resolve(hostHome_, hostHome_).empty());
    }
    write(hostHome_, R"( {"more":[{}],"sessionID":"","token":"t\u00e9","port":70000} )");
    EXPECT_EQ(*MCPCredentials::load(hostHome_), (MCPCredentials{70000, "té", ""}));
}

TEST_F(MCPCredentialsTests, WhatIsNoFileIsUnreadableAndALinkIsFollowed) {
    const auto file = TarvoPaths::mcpCredentialFile(hostHome_);
    const auto errorNow = [&] {
        const auto loaded = MCPCredentials::load(hostHome_);
        return loaded ? std::optional<LoadError>() : loaded.error();
    };
    EXPECT_EQ(errorNow(), LoadError::unreadable);
    fs::create_directories(file);
    EXPECT_EQ(errorNow(), LoadError::unreadable);
    fs::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(errorNow(), LoadError::unreadable);
    fs::remove(file);
    fs::create_symlink(directory_ / "elsewhere", file);
    EXPECT_EQ(errorNow(), LoadError::unreadable);
    ASSERT_TRUE(writeFileAtomically(directory_ / "elsewhere", R"({"port":1,"token":"t","sessionID":"s"})"));
    EXPECT_EQ(errorNow(), std::nullopt);
}

TEST_F(MCPCredentialsTests, TheAgentsOwnComesFirstAndTheSameConnectionOnce) {
    using Candidates = std::vector<MCPCredentials::Resolved>;
    const MCPCredentials own{8001, "own", "a"};
    const MCPCredentials shared{8002, "shared", "b"};
    write(hostHome_, 8002, "shared", "b");
    EXPECT_EQ(MCPCredentials::resolve({}, hostHome_), (Candidates{{shared, Source::host}}));
    EXPECT_EQ(MCPCredentials::resolve(agentHome_, hostHome_), (Candidates{{shared, Source::host}}));

    write(agentHome_, 8001, "own", "a");
    EXPECT_EQ(MCPCredentials::resolve(agentHome_, hostHome_),
              (Candidates{{own, Source::agentHome}, {shared, Source::host}}));
    EXPECT_EQ(MCPCredentials::resolve(agentHome_, directory_ / "nowhere"),
              (Candidates{{own, Source::agentHome}}));

    write(hostHome_, 8001, "own", "another session");
    EXPECT_EQ(MCPCredentials::resolve(agentHome_, hostHome_), (Candidates{{own, Source::agentHome}}));
    write(hostHome_, 8001, "shared", "a");
    EXPECT_EQ(MCPCredentials::resolve(agentHome_, hostHome_).size(), 2U);
    write(hostHome_, 8002, "own", "a");
    EXPECT_EQ(MCPCredentials::resolve(agentHome_, hostHome_).size(), 2U);
}

TEST_F(MCPCredentialsTests, ACandidateIsReadWhenItsTurnComes) {
    write(agentHome_, 8001, "own", "a");
    MCPCredentialCandidates candidates(agentHome_, hostHome_);
    EXPECT_EQ(candidates.next()->credentials.port, 8001);
    write(hostHome_, 8002, "new", "b");
    EXPECT_EQ(candidates.next()->credentials.token, "new");
    EXPECT_FALSE(candidates.next());
}

TEST(MCPForwardDiagnosticsTests, OnlyARefusedConnectionMeansThatTheSessionEnded) {
    using namespace MCPForwardDiagnostics;
    EXPECT_EQ(message({std::string(urlLoadingDomain), -1004, "refused"}), staleSessionMessage);
    EXPECT_EQ(message({std::string(urlLoadingDomain), -1005, "lost"}), "lost");
    EXPECT_EQ(message({std::string(systemDomain), -1004, "other"}), "other");
}

TEST(TarvoPathsTests, EveryFileLiesWhereItIsLookedFor) {
    using namespace TarvoPaths;
    const std::pair<Path, std::string> cases[] = {
        {productDirectory("/h"), "/h/.fennimark/tarvo"},
        {mcpCredentialFile("/h"), "/h/.fennimark/tarvo/mcp.local.json"},
        {agentCredentialFile("/h"), "/h/.fennimark/tarvo/agent.local.json"},
        {serverDiscoveryFile("/h"), "/h/.fennimark/tarvo/server.local.json"},
        {modelPriceTableFile("/h"), "/h/.fennimark/tarvo/model-prices.json"},
        {updateStateFile("/h"), "/h/.fennimark/tarvo/update-check.json"},
        {notificationStateFile("/h"), "/h/.fennimark/tarvo/notifications.json"},
        {workManagementFile("/h"), "/h/.fennimark/tarvo/work-management.json"},
        {legacyAgentCredentialFile("/h"), "/h/.tarvo/agent.json"},
        {legacyServerDiscoveryFile("/h"), "/h/.tarvo/server.json"},
        {telemetryDirectory("/h"), "/h/.fennimark/tarvo/telemetry"},
        {telemetryQueueDirectory("/h", TelemetryCategory::analytics),
         "/h/.fennimark/tarvo/telemetry/analytics"},
        {telemetryQueueDirectory("/h", TelemetryCategory::diagnostics),
         "/h/.fennimark/tarvo/telemetry/diagnostics"},
        {telemetryTicketsFile("/h"), "/h/.fennimark/tarvo/telemetry/tickets.local.json"},
        {telemetryEpochsFile("/h"), "/h/.fennimark/tarvo/telemetry/epochs.json"},
        {telemetryPolicyFile("/h"), "/h/.fennimark/tarvo/telemetry/policy.json"},
        {telemetryLaunchMarkerFile("/h"), "/h/.fennimark/tarvo/telemetry/launch-marker.json"},
        {telemetrySentRingFile("/h"), "/h/.fennimark/tarvo/telemetry/sent.local.jsonl"},
        {telemetryLockFile("/h"), "/h/.fennimark/tarvo/telemetry/.lock"},
    };
    for (const auto& [path, expected] : cases) EXPECT_EQ(path.native(), expected);
}

}  // namespace
}  // namespace tarvo
