#include "Providers/ProviderHooks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "Providers/ProviderJSON.hpp"

namespace tarvo {
namespace {

JSONValue json(std::string_view text) {
    const auto value = JSONValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

const std::string managed =
    R"({"matcher": "*", "hooks": [{"type": "command", "command": "/emit", "timeout": 10, )"
    R"("statusMessage": "fennimark-managed"}]})";

TEST(ProviderHooksTests, WithoutSettingsEveryEventHasTheManagedEntryAlone) {
    const auto expected =
        json(R"({"hooks": {"PreToolUse": [)" + managed + R"(], "PostToolUse": [)" + managed +
             R"(], "PostToolUseFailure": [)" + managed + R"(], "SubagentStart": [)" + managed + "]}}");
    EXPECT_EQ(JSONValue(JSONObject{{"hooks", ProviderHooks::claudeHooksBlock("/emit")}}), expected);
    for (const auto& existing : {"{}", "[]", "null", "3", R"({"hooks": null})", R"({"hooks": []})"})
        EXPECT_EQ(ProviderHooks::mergeClaudeSettings(json(existing), "/emit"), expected) << existing;
}

TEST(ProviderHooksTests, MergingAgainReplacesOurEntriesAndKeepsTheOthersInOrder) {
    const auto existing = json(R"({
        "model": "opus",
        "hooks": {
            "PreToolUse": [
                {"matcher": "Bash", "hooks": [{"type": "command", "command": "/mine"}]},
                {"matcher": "*", "hooks": [{"command": "/old", "statusMessage": "fennimark-managed"}]},
                "not an object",
                {"hooks": "not a list"},
                {"matcher": "Edit", "hooks": [{"type": "command", "statusMessage": "mine"}]}],
            "Stop": [{"statusMessage": "fennimark-managed"}],
            "Notification": [{"hooks": []}],
            "SessionEnd": []}})");
    const auto expected = json(R"({
        "model": "opus",
        "hooks": {
            "PreToolUse": [
                {"matcher": "Bash", "hooks": [{"type": "command", "command": "/mine"}]},
                "not an object",
                {"hooks": "not a list"},
                {"matcher": "Edit", "hooks": [{"type": "command", "statusMessage": "mine"}]},)" +
                               managed + R"(],
            "Notification": [{"hooks": []}],
            "PostToolUse": [)" +
                               managed + R"(],
            "PostToolUseFailure": [)" +
                               managed + R"(],
            "SubagentStart": [)" +
                               managed + "]}}");
    auto merged = ProviderHooks::mergeClaudeSettings(existing, "/older/emit");
    merged = ProviderHooks::mergeClaudeSettings(merged, "/emit");
    EXPECT_EQ(merged, expected);
    merged = ProviderHooks::mergeClaudeSettings(merged, "/emit");
    EXPECT_EQ(merged, expected) << ProviderJSON::serialize(merged, true);
}

TEST(ProviderHooksTests, WhatAPersonReadsOfTheHooks) {
    const auto table = ProviderHooks::capabilityMarkdownTable();
    EXPECT_TRUE(table.starts_with(
        "| Hook point | Provider | Support | Mechanism | Notes |\n"
        "|---|---|---|---|---|\n"
        "| pre-exec | Claude Code | supported | settings.json hooks → PreToolUse | Registered by TARVO via a "
        "non-destructive merge into .claude/settings.json. |\n"
        "| post-exec | Claude Code |"))
        << table;
    EXPECT_TRUE(table.ends_with(
        "\n| on-agent-attach | Codex | experimental | config.toml [hooks] → SubagentStart (features.hooks) | "
        "Experimental; also approximated coarsely by the `notify` program on session start. |"))
        << table;
    EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 9);

    const auto snippet = ProviderHooks::codexConfigSnippet("/emit");
    EXPECT_TRUE(snippet.ends_with(
        "[features]\nhooks = true\n\n[[hooks.PreToolUse]]\ncommand = \"/emit\"\n\n[[hooks.PostToolUse]]\n"
        "command = \"/emit\"\n\n[[hooks.SubagentStart]]\ncommand = \"/emit\""))
        << snippet;
}

}  // namespace
}  // namespace tarvo
