#include "MCP/MCPBinaryLocator.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

namespace tarvo {
namespace {

TEST(MCPBinaryLocator, TakesTheFirstPlaceThatCanBeRun) {
    std::map<std::string, std::string> environment{{"FENNIMARK_MCP_BIN", "/built/tarvo-mcp"},
                                                   {"PATH", ":/first::/second:"}};
    std::set<std::string> executables{"/built/tarvo-mcp", "/h/.fennimark/tarvo/bin/tarvo-mcp",
                                      "/bundle/bin/tarvo-mcp", "/second/tarvo-mcp", "tarvo-mcp"};
    const auto locate = [&] {
        return MCPBinaryLocator().locate(
            {.environment = [&](const char* name) -> std::optional<std::string> {
                 const auto found = environment.find(name);
                 return found == environment.end() ? std::nullopt : std::optional(found->second);
             },
             .homeDirectory = "/h",
             .bundleResourcesDirectory = "/bundle",
             .isExecutableFile =
                 [&](const std::filesystem::path& path) { return executables.contains(path.native()); }});
    };
    for (const auto* expected : {"/built/tarvo-mcp", "/h/.fennimark/tarvo/bin/tarvo-mcp",
                                 "/bundle/bin/tarvo-mcp", "/second/tarvo-mcp"}) {
        EXPECT_EQ(locate(), expected);
        executables.erase(expected);
    }
    // The working directory, which an empty entry of the search path would mean, is never taken.
    EXPECT_EQ(locate(), std::nullopt);
    environment.clear();
    EXPECT_EQ(locate(), std::nullopt);
}

}  // namespace
}  // namespace tarvo
