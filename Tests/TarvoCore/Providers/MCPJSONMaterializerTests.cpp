#include "Providers/MCPJSONMaterializer.hpp"

#include <gtest/gtest.h>

#include <string>

#include "Providers/InMemoryFileSnapshot.hpp"
#include "Providers/ProviderSamples.hpp"

namespace tarvo {
namespace {

const std::filesystem::path file = "/home/u/.cursor/mcp.json";

MaterializationPlan connect(const InMemoryFileSnapshot& disk) {
    return MCPJSONMaterializer::connectPlan("cursor", "/opt/tarvo-mcp", file, disk);
}
MaterializationPlan disconnect(const InMemoryFileSnapshot& disk) {
    return MCPJSONMaterializer::disconnectPlan("cursor", file, disk);
}

TEST(MCPJSONMaterializerTests, EachProviderHasItsFileAndItsFormOfEntry) {
    const std::pair<std::string, std::string> files[] = {
        {"cursor", "/home/u/.cursor/mcp.json"},
        {"antigravity", "/home/u/.gemini/config/mcp_config.json"},
        {"kimi", "/home/u/.kimi-code/mcp.json"}};
    for (const auto& [id, path] : files) EXPECT_EQ(MCPJSONMaterializer::configPath(id, "/home/u"), path);
    EXPECT_EQ(MCPJSONMaterializer::configPath("Cursor", "/home/u"), std::nullopt);

    EXPECT_EQ(connect({}), (MaterializationPlan{"cursor",
                                                {{WriteFile{file,
                                                            "{\n"
                                                            "  \"mcpServers\" : {\n"
                                                            "    \"tarvo\" : {\n"
                                                            "      \"args\" : [],\n"
                                                            "      \"command\" : \"/opt/tarvo-mcp\",\n"
                                                            "      \"type\" : \"stdio\"\n"
                                                            "    }\n"
                                                            "  }\n"
                                                            "}",
                                                            {WriteCondition::SameText{}}}}},
                                                {}}));
    const auto kimi =
        MCPJSONMaterializer::connectPlan("kimi", "/opt/tarvo-mcp", file, InMemoryFileSnapshot());
    EXPECT_EQ(writeTo(kimi, file).contents.find("stdio"), std::string::npos);
    EXPECT_EQ(MCPJSONMaterializer::connectPlan("codex", "/opt/tarvo-mcp", file, InMemoryFileSnapshot()),
              (MaterializationPlan{"codex", {}, {"codex has no JSON MCP materializer."}}));
}

TEST(MCPJSONMaterializerTests, ConnectingAndDisconnectingKeepWhatElseIsThere) {
    InMemoryFileSnapshot disk;
    const std::string mine =
        R"({"theme":"dark","mcpServers":{"other":{"command":"x"},"tarvo":{"command":"old"}}})";
    disk.files[file] = mine;
    const auto connected = writeTo(connect(disk), file);
    EXPECT_EQ(connected.condition.must, decltype(connected.condition.must)(WriteCondition::SameText{mine}));
    EXPECT_EQ(JSONValue::parse(connected.contents),
              JSONValue::parse(R"({"theme":"dark","mcpServers":{"other":{"command":"x"},
                                  "tarvo":{"type":"stdio","command":"/opt/tarvo-mcp","args":[]}}})"));

    disk.files[file] = connected.contents;
    EXPECT_EQ(connect(disk), (MaterializationPlan{"cursor", {}, {}}));
    disk.files[file] = writeTo(disconnect(disk), file).contents;
    EXPECT_EQ(JSONValue::parse(disk.files[file]),
              JSONValue::parse(R"({"theme":"dark","mcpServers":{"other":{"command":"x"}}})"));
    EXPECT_EQ(disconnect(disk), (MaterializationPlan{"cursor", {}, {}}));
    EXPECT_EQ(disconnect({}), (MaterializationPlan{"cursor", {}, {}}));
}

TEST(MCPJSONMaterializerTests, AFileThatCannotBeWrittenBackWholeIsLeftAlone) {
    const auto untouched = [](const std::string& reason) {
        return std::vector<std::string>{file.native() + " " + reason + "; left untouched."};
    };
    InMemoryFileSnapshot disk;
    for (const std::string text : {"", "{", "[]", "3", "{\"a\":1}{", "\xff"}) {
        disk.files[file] = text;
        // Our entry may stand in it: that we were not connected would be a guess.
        for (const auto& made : {connect(disk), disconnect(disk)})
            EXPECT_EQ(made, (MaterializationPlan{"cursor", {}, untouched("could not be parsed as JSON")}))
                << text;
    }
    disk.files[file] = R"({"mcpServers":[{"name":"other"}]})";
    EXPECT_EQ(connect(disk),
              (MaterializationPlan{"cursor", {}, untouched("holds `mcpServers` that are not an object")}));
    disk.files[file] = R"({"id":9007199254740993,"mcpServers":{"tarvo":{}}})";
    for (const auto& made : {connect(disk), disconnect(disk)})
        EXPECT_EQ(made, (MaterializationPlan{
                            "cursor", {}, untouched("holds a number that writing it again would change")}));
    disk.files.clear();
    disk.symlinks[file] = "nowhere";
    EXPECT_EQ(connect(disk), (MaterializationPlan{"cursor", {}, untouched("could not be parsed as JSON")}));
}

}  // namespace
}  // namespace tarvo
