#include "TarvoHost/WorktreeTools.hpp"

#include <gtest/gtest.h>

#include "SampleIDs.hpp"
#include "Worktrees/GitGround.hpp"

namespace tarvo {
namespace {

struct OpenSessions final : MCPRepositoryReading {
    std::vector<std::filesystem::path> directories;
    std::vector<MCPRepositorySessionOrigin> sessionOrigins(const UUID&) override {
        std::vector<MCPRepositorySessionOrigin> origins;
        for (const auto& directory : directories) {
            MCPRepositorySessionOrigin origin;
            origin.workingDirectory = directory.native();
            origins.push_back(std::move(origin));
        }
        return origins;
    }
};

class WorktreeToolsTests : public testing::Test {
  protected:
    MCPToolOutcome create(const JSONObject& arguments) {
        MCPCallerIdentity caller;
        caller.workspaceID = workspace;
        return WorktreeTools::call("worktree_create", arguments, caller, {sessions, ground.runner});
    }
    std::string refusal(const JSONObject& arguments) {
        const auto outcome = create(arguments);
        return outcome.errorMessage() != nullptr ? *outcome.errorMessage() : "";
    }

    GitGround ground;
    OpenSessions sessions;
};

TEST_F(WorktreeToolsTests, AnAgentGetsAWorktreeOfTheRepositoryThatASessionIsIn) {
    ground.write(".gitignore", "*.env\n");
    ground.write("a.env", "x");
    ground.write("src/file", "x");
    ground.write(".fennimark/worktree-include", "a.env\n../b\n");
    sessions.directories = {"/", ground.repository / "src", ground.repository};
    const auto outcome = create({{"name", "fix login"}});
    ASSERT_NE(outcome.payload(), nullptr) << *outcome.errorMessage();
    const JSONValue answer(*outcome.payload());
    const auto path = ground.repository / ".fennimark/worktrees/fix-login";
    EXPECT_EQ(*answer["path"]->stringValue(), path.native());
    EXPECT_EQ(*answer["branch"]->stringValue(), "worktree-fix-login");
    EXPECT_EQ(*answer["baseRef"]->stringValue(), "main");
    EXPECT_EQ(*answer["baseSource"]->stringValue(), "localBranch");
    EXPECT_EQ(answer["copiedFileCount"]->asInt(), 1);
    EXPECT_EQ(*(*answer["skippedFiles"]->arrayValue())[0]["path"]->stringValue(), "../b");
    EXPECT_NE(answer["detail"]->stringValue()->find("agent_launch"), std::string::npos);
    EXPECT_EQ(GitGround::read(path / "a.env"), "x");

    const auto again = refusal({{"name", "fix login"}});
    EXPECT_NE(again.find("already stands at"), std::string::npos) << again;
    EXPECT_NE(again.find("another name"), std::string::npos) << again;
    // A session in the worktree is in the same repository.
    sessions.directories = {path};
    EXPECT_NE(create({{"name", "b"}, {"repositoryPath", ground.repository.native()}}).payload(), nullptr);
}

TEST_F(WorktreeToolsTests, WhatCannotBeMadeIsRefusedWithWhatToDo) {
    EXPECT_NE(refusal({{"name", "a"}}).find("no session of this workspace is open in a git repository"),
              std::string::npos);
    const GitGround other("other");
    sessions.directories = {ground.repository, other.repository};
    const auto which = refusal({{"name", "a"}});
    EXPECT_NE(which.find("open in 2 repositories"), std::string::npos) << which;
    for (const auto& path : sessions.directories)
        EXPECT_NE(which.find(path.native()), std::string::npos) << which;
    EXPECT_NE(
        refusal({{"name", "a"}, {"repositoryPath", "/etc"}}).find("/etc is no repository that a session"),
        std::string::npos);
    // A checkout that claims to be another repository's.
    const auto claim = other.directory / "claim";
    std::filesystem::create_directories(claim);
    std::ofstream(claim / ".git") << "gitdir: " << (other.repository / ".git/worktrees/x").native() << '\n';
    sessions.directories = {claim};
    EXPECT_NE(refusal({{"name", "a"}, {"repositoryPath", other.repository.native()}}).find("no session"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(other.repository / ".fennimark"));
    sessions.directories = {ground.repository};
    for (const auto& [name, words] :
         {std::pair("", "name is required"), std::pair(" ", "name is required"),
          std::pair("..", "cannot be the name of a worktree"), std::pair("!!", "empty worktree name")})
        EXPECT_NE(refusal({{"name", name}}).find(words), std::string::npos) << name;
    EXPECT_NE(refusal({{"name", std::string(101, 'a')}}).find("at most 100 characters"), std::string::npos);
    EXPECT_NE(refusal({{"name", 1}}).find("must be of type string"), std::string::npos);
    ground.git("branch worktree-taken");
    EXPECT_NE(refusal({{"name", "taken"}}).find("already exists"), std::string::npos);

    MCPCallerIdentity nowhere;
    const auto outcome =
        WorktreeTools::call("worktree_create", {{"name", "a"}}, nowhere, {sessions, ground.runner});
    EXPECT_NE(outcome.errorMessage()->find("no resolvable workspace"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(ground.repository / ".fennimark/worktrees"));
}

}  // namespace
}  // namespace tarvo
