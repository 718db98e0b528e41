#include "Mesh/ProviderOutput.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "Mesh/ProviderOutputLines.hpp"
#include "Mesh/ProviderSessionLogLocator.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using Kind = ProviderReplyExtractor::Kind;

TEST(ProviderOutputFormatMatrixTests, WhatIsNotListedPrintsPlainText) {
    using namespace ProviderOutputFormatMatrix;
    EXPECT_EQ(describe("claude"), "claude: stream-json assistant frames — parsed replies supported.");
    EXPECT_EQ(describe("codex"),
              "codex: JSON lines in an unverified shape — replies extracted heuristically.");
    EXPECT_EQ(describeUsage("claude"), "claude: reports tokens, cost, and per-model breakdown.");
    EXPECT_EQ(describeUsage("codex"), "codex: reports tokens only — cost is not reported.");
    for (const std::string id : {"gemini", "cursor", "", "Claude"}) {
        EXPECT_EQ(describe(id), id + ": no structured output — replies read as raw text.");
        EXPECT_EQ(describeUsage(id), id + ": reports no token or cost data.");
        EXPECT_EQ(sessionLogFormat(id), ProviderSessionLogFormat::unsupported);
    }
}

constexpr std::string_view claudeOutput =
    R"({"type":"system","subtype":"init","cwd":"/home/me","session_id":"s","tools":["Bash"]}
{"type":"assistant","message":{"id":"m1","role":"assistant","content":[{"type":"text","text":"First "},{"type":"tool_use","id":"t","name":"Bash","input":{"text":"not this","type":"text"}},{"type":"text","text":"half."}]},"session_id":"s"}
not JSON at all
{"type":"user","message":{"content":[{"type":"text","text":"nor this"}]}}
{"message":{"content":[{"text":"Second.","type":"text"}]},"type":"assistant"}
{"type":"result","subtype":"success","total_cost_usd":0.25,"usage":{"input_tokens":1,"output_tokens":2},"modelUsage":{"model-b":{"inputTokens":5,"outputTokens":6,"cacheReadInputTokens":7,"cacheCreationInputTokens":8,"costUSD":0.2,"webSearchRequests":0},"model-a[1m]":{"inputTokens":1.0,"outputTokens":1e1,"costUSD":-1}}}
)";

constexpr std::string_view codexOutput =
    R"({"type":"thread.started","thread_id":"t"}
{"type":"item.completed","item":{"id":"i0","type":"reasoning","text":"**Thinking**"}}
{"type":"item.completed","item":{"id":"i1","text":"All tests pass.","type":"agent_message"}}
{"type":"turn.completed","usage":{"input_tokens":1,"output_tokens":1}}
{"type":"turn.completed","usage":{"input_tokens":24763,"cached_input_tokens":24448,"cache_write_input_tokens":3,"output_tokens":122,"reasoning_output_tokens":64}}
)";

TEST(ProviderReplyExtractorTests, AReplyIsReadInItsProvidersForm) {
    struct Row {
        std::string_view output;
        std::string_view provider;
        std::string_view text;
        Kind kind;
    };
    const Row rows[] = {
        {claudeOutput, "claude", "First half.\nSecond.", Kind::strict},
        {claudeOutput, "codex", "First half.\nSecond.", Kind::strict},
        {claudeOutput, "gemini", claudeOutput, Kind::raw},
        {codexOutput, "codex", "All tests pass.", Kind::harvested},
        {codexOutput, "claude", codexOutput, Kind::raw},
        {"plain\n", "claude", "plain\n", Kind::raw},
        {"", "codex", "", Kind::raw},
        {R"({"a":[{"text":"one"},{"text":7},{"b":{"text":"two"}}]})", "codex", "one\ntwo", Kind::harvested},
        {R"({"type":"assistant","message":{"content":"a text"}})", "claude",
         R"({"type":"assistant","message":{"content":"a text"}})", Kind::raw},
        {"{\"type\":\"assistant\",\"message\":{\"content\":[{\"type\":\"text\",\"text\":\"a\xFFz\"}]}}\r\n",
         "claude", "a\uFFFDz", Kind::strict},
        {R"({"type":"assistant","message":{"content":[{"type":"text","text":"cut off"}]})", "claude",
         R"({"type":"assistant","message":{"content":[{"type":"text","text":"cut off"}]})", Kind::raw},
        {"a\xC3", "gemini", "a\uFFFD", Kind::raw},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ProviderReplyExtractor::extract(row.output, row.provider),
                  (ProviderReplyExtractor::Reply{std::string(row.text), row.kind, 0}))
            << row.provider << row.output;
    }
}

std::string assistantFrame(const std::string& text) {
    return R"({"type":"assistant","message":{"content":[{"type":"text","text":")" + text + "\"}]}}\n";
}

TEST(ProviderReplyExtractorTests, NoReplyIsLargerThanItsBound) {
    const auto raw = ProviderReplyExtractor::extract(std::string(100'000, 'a') + "ü", "gemini");
    EXPECT_EQ(raw.text.size(), ProviderReplyExtractor::maxRawBytes);
    EXPECT_EQ(raw.droppedBytes, 100'002 - raw.text.size());
    // Broken bytes grow when they are replaced.
    const auto broken = ProviderReplyExtractor::extract(std::string(100'000, '\xFF'), "gemini");
    EXPECT_LE(broken.text.size(), ProviderReplyExtractor::maxRawBytes);
    EXPECT_TRUE(isValidUTF8(broken.text));

    std::string output;
    for (int i = 0; i < 4; ++i) output += assistantFrame(std::string(400'000, 'x'));
    const auto strict = ProviderReplyExtractor::extract(output, "claude");
    EXPECT_EQ(strict.kind, Kind::strict);
    EXPECT_EQ(strict.text.size(), ProviderReplyExtractor::maxStructuredBytes);
    EXPECT_EQ(strict.text.size() + strict.droppedBytes, 4 * 400'000U + 3);
}

TEST(ProviderReplyExtractorTests, AHostileLineCostsNoMoreThanItself) {
    const std::string deep = "{\"type\":\"assistant\",\"message\":" + std::string(1'000'000, '[') + "}";
    const auto hostile = {deep,
                          "{" + std::string(ProviderOutputLines::maxLineBytes, ' ') + "}",
                          std::string("{\"type\":\"assistant\",\"message\":null}"),
                          std::string("{\"type\":[\"assistant\"]}"),
                          std::string("{}"),
                          std::string("[1]")};
    for (const auto& line : hostile) {
        for (const auto* provider : {"claude", "codex"}) {
            const auto reply =
                ProviderReplyExtractor::extract(line + "\n" + assistantFrame("kept"), provider);
            EXPECT_EQ(reply.text, "kept");
        }
    }
}

TEST(ProviderUsageExtractorTests, TheLastResultCounts) {
    const auto usage = ProviderUsageExtractor::extract(claudeOutput, "claude");
    ASSERT_TRUE(usage);
    const AgentRunUsage expected{"claude",
                                 ProviderUsageFormat::claudeResultFrame,
                                 {{"model-a[1m]", 1, 10, 0, 0, 0, {}}, {"model-b", 5, 6, 8, 7, 0, 0.2}},
                                 0.25};
    EXPECT_EQ(*usage, expected);
    const auto codex = ProviderUsageExtractor::extract(codexOutput, "codex");
    ASSERT_TRUE(codex);
    EXPECT_EQ(
        *codex,
        (AgentRunUsage{
            "codex", ProviderUsageFormat::codexTurnCompleted, {{{}, 24763, 122, 3, 24448, 64, {}}}, {}}));
    EXPECT_FALSE(ProviderUsageExtractor::extract(claudeOutput, "gemini"));
    EXPECT_FALSE(ProviderUsageExtractor::extract(claudeOutput, "codex"));
}

TEST(ProviderUsageExtractorTests, AForgedCountIsNotBelieved) {
    for (const std::string count : {"1.5", "-1", "1e300", "\"12\"", "true", "[1]", "9223372036854775808"}) {
        const auto codex =
            R"({"type":"turn.completed","usage":{"input_tokens":1,"output_tokens":2,"cache_write_input_tokens":3,)"
            R"("reasoning_output_tokens":4,"cached_input_tokens":)" +
            count + "}}";
        EXPECT_FALSE(ProviderUsageExtractor::extract(std::string(codexOutput) + codex, "codex")) << count;
        const auto claude = R"({"type":"result","total_cost_usd":-0.5,"usage":{"input_tokens":)" + count +
                            R"(,"output_tokens":2}})";
        EXPECT_EQ(
            *ProviderUsageExtractor::extract(claude, "claude"),
            (AgentRunUsage{"claude", ProviderUsageFormat::claudeResultFrame, {{{}, 0, 2, 0, 0, 0, {}}}, {}}))
            << count;
    }
    const std::pair<std::string_view, bool> rows[] = {
        {R"({"type":"turn.completed","usage":{"input_tokens":1,"output_tokens":2,"cache_write_input_tokens":3,)"
         R"("cached_input_tokens":0,"reasoning_output_tokens":4}})",
         true},
        {R"({"type":"turn.completed","usage":{"input_tokens":1,"output_tokens":2,"cache_write_input_tokens":3,)"
         R"("cached_input_tokens":null,"reasoning_output_tokens":4}})",
         false},
        {R"({"type":"turn.completed","usage":{"input_tokens":1,"output_tokens":2}})", false},
        {R"({"type":"turn.completed","usage":[]})", false},
        {R"({"type":"turn.completed"})", false},
    };
    for (const auto& [line, isBelieved] : rows)
        EXPECT_EQ(ProviderUsageExtractor::extract(line, "codex").has_value(), isBelieved) << line;
    EXPECT_FALSE(ProviderUsageExtractor::extract(R"({"type":"result","total_cost_usd":1e999})", "claude"));
    EXPECT_EQ(ProviderUsageExtractor::extract(R"({"type":"result","total_cost_usd":1})"
                                              "\n"
                                              R"({"type":"result",)",
                                              "claude")
                  ->reportedCostUSD,
              1.0);
}

TEST(ProviderUsageExtractorTests, AModelsNameIsShortAndPlain) {
    EXPECT_EQ(ProviderUsageExtractor::modelID("claude-3.5[1m]"), "claude-3.5[1m]");
    EXPECT_EQ(ProviderUsageExtractor::modelID("vendor/model:x_1 fast"), "vendor/model:x_1 fast");
    EXPECT_TRUE(ProviderUsageExtractor::modelID(std::string(128, 'm')));
    for (const auto& name : {std::string(129, 'm'), std::string(), std::string("a\nb"), std::string("ü"),
                             std::string("a\x1B[31m"), std::string("<b>")})
        EXPECT_FALSE(ProviderUsageExtractor::modelID(name)) << name;
}

TEST(ProviderSessionLogUsageTests, ATranscriptIsSummedByModel) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    const auto line = [](const std::string& model, std::int64_t input, const std::string& output) {
        return R"({"cwd":"/home/a b","type":"assistant","message":{"model":")" + model +
               R"(","usage":{"input_tokens":)" + std::to_string(input) + R"(,"output_tokens":)" + output +
               "}}}\n";
    };
    const auto log = "{\"type\":\"summary\",\"cwd\":7}\n" + line("b", 1, "2") + line("a", most, "3") +
                     line("b", 10, "20") + line("a", 5, "1.5") + line("\\u001b", 7, "8") +
                     R"({"type":"assistant","message":{"usage":{"input_tokens":9}}})" + "\n" +
                     R"({"type":"user","message":{"model":"b","usage":{"input_tokens":9}}})";
    const AgentRunUsage expected{
        "claude",
        ProviderUsageFormat::claudeResultFrame,
        {{{}, 7, 8, 0, 0, 0, {}}, {"a", most, 3, 0, 0, 0, {}}, {"b", 11, 22, 0, 0, 0, {}}},
        {}};
    EXPECT_EQ(ProviderSessionLogUsage::extract(log, "claude"), expected);
    EXPECT_EQ(ProviderSessionLogUsage::workingDirectory(log, "claude"), "/home/a b");
    EXPECT_FALSE(ProviderSessionLogUsage::extract(log, "cursor"));
    EXPECT_FALSE(ProviderSessionLogUsage::workingDirectory(log, "cursor"));
}

TEST(ProviderSessionLogUsageTests, AnAnswerOnSeveralLinesCountsOnce) {
    const auto line = [](const std::string& id, std::int64_t input, std::int64_t output) {
        return R"({"type":"assistant","message":{)" + id + R"("model":"m","usage":{"input_tokens":)" +
               std::to_string(input) + R"(,"output_tokens":)" + std::to_string(output) + "}}}\n";
    };
    const auto usage = ProviderSessionLogUsage::extract(
        line(R"("id":"a",)", 10, 1) + line(R"("id":"b",)", 100, 5) + line(R"("id":"a",)", 10, 8) +
            line("", 1000, 20) + line(R"("id":"",)", 1000, 20) + line(R"("id":7,)", 1000, 20),
        "claude");
    ASSERT_TRUE(usage);
    EXPECT_EQ(usage->models, (std::vector<ModelUsage>{{"m", 3110, 73, 0, 0, 0, {}}}));
}

TEST(ProviderSessionLogUsageTests, TheLastTotalsOfARolloutCount) {
    const std::string log =
        R"({"type":"turn_context","payload":{"cwd":"/not/this"}}
{"timestamp":"2026-11-15T09:14:38.123Z","type":"session_meta","payload":{"id":"s","cwd":"/home/repo"}}
{"type":"event_msg","payload":{"type":"token_count","info":{"input_tokens":1,"output_tokens":1}}}
{"type":"event_msg","payload":{"type":"token_count","info":{"last_token_usage":{"input_tokens":1,"output_tokens":1},"total_token_usage":{"input_tokens":30,"cached_input_tokens":10,"output_tokens":4,"reasoning_output_tokens":2,"total_tokens":34},"model_context_window":272000}}}
{"type":"event_msg","payload":{"type":"token_count","info":null}}
{"type":"event_msg","payload":{"type":"agent_message","message":"done"}}
)";
    EXPECT_EQ(
        ProviderSessionLogUsage::extract(log, "codex"),
        (AgentRunUsage{"codex", ProviderUsageFormat::codexTurnCompleted, {{{}, 30, 4, 0, 10, 2, {}}}, {}}));
    EXPECT_EQ(ProviderSessionLogUsage::workingDirectory(log, "codex"), "/home/repo");
    EXPECT_FALSE(ProviderSessionLogUsage::extract(
        log + R"({"type":"event_msg","payload":{"info":{"input_tokens":-1,"output_tokens":1}}})", "codex"));
    EXPECT_FALSE(ProviderSessionLogUsage::workingDirectory(
        R"({"type":"session_meta","payload":{"cwd":"/a\u0000b"}})", "codex"));
}

TEST(ProviderSessionLogLocatorTests, LogsLieWhereTheProvidersKeepThem) {
    using namespace ProviderSessionLogLocator;
    EXPECT_EQ(claudeTranscriptDirectory("/home/.claude", "/Work/a_b.c/é😀"),
              "/home/.claude/projects/-Work-a-b-c----");
    EXPECT_EQ(codexRolloutRoot("/home/.codex"), "/home/.codex/sessions");
    using Format = ProviderSessionLogFormat;
    EXPECT_TRUE(isTranscript("a.jsonl", Format::claudeTranscriptJSONL));
    EXPECT_TRUE(isTranscript("rollout-1.jsonl", Format::codexRolloutJSONL));
    EXPECT_FALSE(isTranscript("a.jsonl", Format::codexRolloutJSONL));
    EXPECT_FALSE(isTranscript("rollout-1.json", Format::codexRolloutJSONL));
    EXPECT_FALSE(isTranscript("a.jsonl", Format::unsupported));
}

}  // namespace
}  // namespace tarvo
