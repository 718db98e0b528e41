#include <gtest/gtest.h>

#include <map>
#include <set>

#include "Mesh/A2AAgentCardFactory.hpp"
#include "Mesh/A2AAgentSkillCatalog.hpp"
#include "Mesh/A2AJSONRPC.hpp"
#include "Mesh/A2AMessage.hpp"
#include "Mesh/A2ATaskRecord.hpp"
#include "Mesh/ProviderOutputFormatMatrix.hpp"
#include "Mesh/UTF8ByteBudget.hpp"

namespace tarvo {
namespace {

using State = A2ATaskState;
using Envelope = TaskEnvelope;

Envelope soundEnvelope(State state = State::submitted) {
    return {.contextID = "c",
            .objective = "o",
            .outputFormat = "f",
            .toolAndSourceGuidance = "g",
            .boundaries = "b",
            .filesAndInterfaces = {" ", "src/x"},
            .acceptanceCheck = {"make test", "look"},
            .dependsOn = {},
            .toolsAllowed = {},
            .state = state};
}

const Envelope::Evidence passing{.acceptancePassed = true};
const Envelope::Evidence failing{};

TEST(A2ATaskStateTests, TheTableAllowsTheseMovesAndNoOther) {
    const std::map<State, std::set<State>> allowed{
        {State::submitted, {State::working, State::failed, State::canceled, State::rejected}},
        {State::working,
         {State::inputRequired, State::authRequired, State::completed, State::failed, State::canceled}},
        {State::inputRequired, {State::working, State::failed, State::canceled}},
        {State::authRequired, {State::working, State::failed, State::canceled}}};
    for (const auto& from : wire<State>.table) {
        const auto row = allowed.find(from.value);
        for (const auto& to : wire<State>.table) {
            const bool expected = row != allowed.end() && row->second.contains(to.value);
            EXPECT_EQ(canTransition(from.value, to.value), expected) << from.word << " to " << to.word;
        }
    }
}

TEST(TaskEnvelopeTests, NothingIsCompletedWithoutPassingEvidence) {
    const auto working = soundEnvelope(State::working);
    const auto holding = working.recording(passing, {});
    EXPECT_FALSE(working.transitioned(State::completed));
    EXPECT_FALSE(working.transitioned(State::completed, "done", failing));
    EXPECT_FALSE(holding.transitioned(State::completed, "done", failing)) << "what is given goes first";
    EXPECT_FALSE(soundEnvelope().transitioned(State::completed, {}, passing));
    EXPECT_FALSE(working.finalized(State::completed, {}, {}, {}));
    EXPECT_FALSE(holding.finalized(State::completed, {}, {}, failing));

    const auto done = holding.transitioned(State::completed);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->state, State::completed);
    EXPECT_EQ(done->evidence, passing);
    const auto failed = working.transitioned(State::failed, "why", failing);
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->stateDetail, "why");
    EXPECT_EQ(failed->evidence, failing);
}

TEST(TaskEnvelopeTests, ClosingPassesTheTableByButNeverLeavesATerminalState) {
    const Envelope::Artifact artifact{UUID::random(), "n", "l", {}};
    const auto old = soundEnvelope().recording({}, {{UUID::random(), "old", "l", {}}});
    for (const auto& from : wire<State>.table) {
        SCOPED_TRACE(from.word);
        auto envelope = old;
        envelope.state = from.value;
        for (const auto& to : wire<State>.table) {
            const auto closed = envelope.finalized(to.value, "end", {artifact}, passing);
            ASSERT_EQ(closed.has_value(), !isTerminal(from.value) && isTerminal(to.value)) << to.word;
            if (!closed) continue;
            EXPECT_EQ(closed->artifacts, std::vector{artifact});
            EXPECT_EQ(closed->evidence, passing);
        }
        const auto asking = envelope.markedInputRequired("which?");
        EXPECT_EQ(asking.has_value(), !isTerminal(from.value));
        if (asking) {
            EXPECT_EQ(asking->state, State::inputRequired);
        }
        EXPECT_EQ(envelope.recording(passing, {}).state, from.value);
    }
}

TEST(TaskEnvelopeTests, TheFirstFaultIsToldInItsOrder) {
    using Kind = Envelope::ValidationError::Kind;
    ASSERT_TRUE(soundEnvelope().validated());
    struct Case {
        void (*spoil)(Envelope&);
        Kind kind;
        std::string code;
        std::string message;
    };
    // From the last to the first: each is found although all that come behind it are faulty too.
    const std::vector<Case> cases{
        {[](Envelope& e) {
             e.artifacts = {{{}, "n", "\n", {}}};
         },
         Kind::invalidArtifact, "invalid_artifact", "Invalid task artifact: location."},
        {[](Envelope& e) {
             e.artifacts.insert(e.artifacts.begin(), {{}, " ", "", {}});
         },
         Kind::invalidArtifact, "invalid_artifact", "Invalid task artifact: name."},
        {[](Envelope& e) {
             e.dependsOn = {"", "a", " a\n"};
         },
         Kind::duplicateDependency, "duplicate_dependency", "Task envelope repeats dependency a."},
        {[](Envelope& e) { e.dependsOn.insert(e.dependsOn.begin(), " " + e.id.text()); },
         Kind::selfDependency, "self_dependency", "Task envelope cannot depend on itself."},
        {[](Envelope& e) { e.contextID = "\t"; }, Kind::missingContextID, "context_id_required",
         "Task envelope requires a context id (key: \"contextID\")."},
        {[](Envelope& e) { e.acceptanceCheck.endToEndVerification.clear(); },
         Kind::missingEndToEndVerification, "end_to_end_verification_required",
         "Task envelope requires an end-to-end verification step (key: "
         "\"acceptanceCheck.endToEndVerification\")."},
        {[](Envelope& e) { e.acceptanceCheck.passFailCommand = " "; }, Kind::missingAcceptanceCommand,
         "acceptance_check_command_required",
         "Task envelope requires an executable acceptance check (key: "
         "\"acceptanceCheck.passFailCommand\")."},
        {[](Envelope& e) { e.filesAndInterfaces = {" "}; }, Kind::missingFilesAndInterfaces,
         "files_and_interfaces_required",
         "Task envelope requires at least one owned file or interface (key: \"filesAndInterfaces\", a "
         "non-empty array of strings)."},
        {[](Envelope& e) { e.boundaries = "\xE2\x80\xA8"; }, Kind::missingBoundaries, "boundaries_required",
         "Task envelope requires explicit boundaries (key: \"boundaries\")."},
        {[](Envelope& e) { e.toolAndSourceGuidance.clear(); }, Kind::missingToolAndSourceGuidance,
         "tool_and_source_guidance_required",
         "Task envelope requires tool and source guidance (key: \"toolAndSourceGuidance\")."},
        {[](Envelope& e) { e.outputFormat.clear(); }, Kind::missingOutputFormat, "output_format_required",
         "Task envelope requires an output format (key: \"outputFormat\")."},
        {[](Envelope& e) { e.objective.clear(); }, Kind::missingObjective, "objective_required",
         "Task envelope requires an objective (key: \"objective\")."},
    };
    auto envelope = soundEnvelope();
    for (const auto& [spoil, kind, code, message] : cases) {
        spoil(envelope);
        const auto judged = envelope.validated();
        ASSERT_FALSE(judged) << message;
        EXPECT_EQ(judged.error().kind, kind);
        EXPECT_EQ(judged.error().code(), code);
        EXPECT_EQ(judged.error().message(), message);
    }
    auto lower = soundEnvelope();
    lower.dependsOn = {lower.id.lowerCaseText()};
    EXPECT_TRUE(lower.validated()) << "the comparison is exact";
}

TEST(TaskEnvelopeTests, AnEmptyOneDecodesAndAWrongOneDoesNot) {
    const auto a = decodeJSON<Envelope>("{}");
    const auto b = decodeJSON<Envelope>(R"({"evidence":{}})");
    ASSERT_TRUE(a && b);
    EXPECT_NE(a->id, b->id);
    EXPECT_EQ(a->state, State::submitted);
    EXPECT_EQ(b->evidence, Envelope::Evidence{});
    EXPECT_EQ(b->evidence->recordedAt.text(), "1970-01-01T00:00:00.000Z");
    for (const auto* text :
         {R"({"state":"done"})", R"({"objective":1})", R"({"evidence":{"provenance":"me"}})",
          R"({"evidence":{"passFailExitStatus":2147483648}})", R"({"artifacts":[{"name":"n"}]})", "[]"})
        EXPECT_FALSE(decodeJSON<Envelope>(text)) << text;
}

TEST(TaskEnvelopeTests, ToolsAreCutToTheLedgerInTheAskedOrder) {
    auto envelope = soundEnvelope();
    envelope.toolsAllowed = {"z", "x", "a", "z"};
    const auto bound = envelope.bound({{"a", "z", "unasked"}});
    EXPECT_EQ(bound.toolsAllowed, (std::vector<std::string>{"z", "a", "z"}));
}

TEST(A2ATaskRecordTests, OnlyAChangeOfStateOrDetailIsHistory) {
    const auto envelope = soundEnvelope();
    auto record = A2ATaskRecord::begin(envelope, UUID::random(), *MeshHandle::make("a"),
                                       *MeshHandle::make("b"), {Milliseconds{1000}});
    auto later = envelope;
    later.objective = "sharper";
    record.apply(later, {Milliseconds{2000}});
    EXPECT_EQ(record.envelope, later);
    EXPECT_EQ(record.transitions.size(), 1U);
    later.stateDetail = "";
    record.apply(later, {Milliseconds{3000}});
    EXPECT_EQ(record.transitions.size(), 2U) << "an empty detail differs from none";
    record.apply(soundEnvelope(State::failed), {Milliseconds{4000}});
    EXPECT_EQ(record.envelope, later) << "another task's";
    const auto read = decodeJSON<A2ATaskRecord>(encodeJSON(record));
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, record);
}

TEST(A2ATaskRecordTests, TheTaskObjectHoldsTheNewestHistory) {
    auto envelope = soundEnvelope();
    envelope.id = *UUID::parse("00000000-0000-0000-0000-00000000000A");
    envelope.artifacts = {{envelope.id, "report", "out/r.md", "text/markdown"}};
    auto record = A2ATaskRecord::begin(envelope, UUID::random(), {}, {}, {Milliseconds{1}});
    record.apply(*envelope.transitioned(State::working, "on it"), {Milliseconds{2}});
    EXPECT_EQ(record.encodedTask(1).serialized(),
              R"({"artifacts":[{"artifactId":"00000000-0000-0000-0000-00000000000A","name":"report",)"
              R"("parts":[{"mediaType":"text\/markdown","text":"out\/r.md"}]}],"contextId":"c",)"
              R"("history":[{"detail":"on it","state":"TASK_STATE_WORKING",)"
              R"("timestamp":"1970-01-01T00:00:00.002Z"}],"id":"00000000-0000-0000-0000-00000000000A",)"
              R"("status":{"detail":"on it","state":"TASK_STATE_WORKING",)"
              R"("timestamp":"1970-01-01T00:00:00.002Z"}})");
    const auto shown = [&](std::optional<std::int64_t> length) {
        return record.encodedTask(length)["history"]->arrayValue()->size();
    };
    EXPECT_EQ(shown({}), 2U);
    EXPECT_EQ(shown(-1), 2U);
    EXPECT_EQ(shown(0), 0U);
    EXPECT_EQ(shown(INT64_MAX), 2U);
    record.transitions.clear();
    EXPECT_EQ((*record.encodedTask()["status"])["timestamp"], nullptr);
}

TEST(A2ATaskRecordTests, AResourceNameLeadsBackToItsTask) {
    const auto id = UUID::random();
    EXPECT_EQ(A2ATaskRecord::taskID(A2ATaskRecord::resourceName(id)), id);
    for (const auto& name :
         {id.text(), "task/" + id.text(), "tasks/" + id.text() + "/", std::string("tasks/")})
        EXPECT_EQ(A2ATaskRecord::taskID(name), std::nullopt) << name;
}

TEST(A2AJSONRPCTests, ARequestNeedsItsVersionAndMethod) {
    const auto parse = [](std::string_view text) {
        return A2AJSONRPCRequest::parse(*JSONValue::parse(text));
    };
    const auto request = parse(R"({"jsonrpc":"2.0","method":"GetTask","id":null,"params":[1]})");
    ASSERT_TRUE(request);
    EXPECT_EQ(request->method, "GetTask");
    EXPECT_EQ(request->id, JSONValue()) << "null is an id of its own, not a missing one";
    EXPECT_EQ(request->params, JSONValue(JSONArray{1}));
    EXPECT_EQ(parse(R"({"jsonrpc":"2.0","method":"x"})")->id, std::nullopt);
    for (const auto* text : {"[]", "null", R"({"method":"x"})", R"({"jsonrpc":2.0,"method":"x"})",
                             R"({"jsonrpc":"1.0","method":"x"})", R"({"jsonrpc":"2.0","method":1})"})
        EXPECT_FALSE(parse(text)) << text;

    EXPECT_EQ(A2AJSONRPCResponse::result(7, "ok").serialized(), R"({"id":7,"jsonrpc":"2.0","result":"ok"})");
    EXPECT_EQ(A2AJSONRPCResponse::error({}, A2AErrorCode::taskNotFound, "m").serialized(),
              R"({"error":{"code":-32001,"message":"m"},"id":null,"jsonrpc":"2.0"})");
    EXPECT_NE((*A2AJSONRPCResponse::error({}, A2AErrorCode::parseError, "m", JSONValue())["error"])["data"],
              nullptr);
}

TEST(A2AMessageTests, TextsJoinAndOnlyTheTwoIdsMayBeMissing) {
    const std::string_view text = R"({"content":[{"text":"a"},{"filename":"f"},{"text":"b"}],)"
                                  R"("extensions":[],"messageId":"m","metadata":{},"role":"ROLE_AGENT"})";
    const auto message = decodeJSON<A2AMessage>(text);
    ASSERT_TRUE(message);
    EXPECT_EQ(message->textContent(), "ab");
    EXPECT_EQ(encodeJSON(*message), text);
    const auto whole = *JSONValue::parse(text)->objectValue();
    for (const auto& [key, value] : whole) {
        auto without = whole;
        without.erase(key);
        EXPECT_FALSE(decodeJSONValue<A2AMessage>(without)) << key;
    }
}

TEST(UTF8ByteBudgetTests, ACutNeverSplitsACharacter) {
    struct Case {
        std::string_view text;
        std::int64_t limit;
        std::string_view kept;
    };
    // A letter with its accent, a flag and a line end are one character each.
    for (const auto& [text, limit, kept] : {Case{"abc", 3, "abc"},
                                            {"abc", 2, "ab"},
                                            {"abc", 0, ""},
                                            {"abc", INT64_MIN, ""},
                                            {"aé", 2, "a"},
                                            {"ae\xCC\x81z", 3, "a"},
                                            {"ae\xCC\x81z", 4, "ae\xCC\x81"},
                                            {"🇩🇪🇫🇷", 12, "🇩🇪"},
                                            {"a\r\nb", 2, "a"}}) {
        const auto cut = UTF8ByteBudget::prefix(text, limit);
        EXPECT_EQ(cut.kept, kept) << text << " at " << limit;
        EXPECT_EQ(cut.droppedBytes, text.size() - kept.size());
    }
    EXPECT_EQ(UTF8ByteBudget::sectionBudget(100, 90, 20), 30);
    EXPECT_EQ(UTF8ByteBudget::sectionBudget(100, 190, 20), 0);
    EXPECT_EQ(UTF8ByteBudget::sectionBudget(INT64_MAX, 0, INT64_MAX), INT64_MAX);
    EXPECT_EQ(UTF8ByteBudget::sectionBudget(INT64_MIN, INT64_MAX, 0), 0);
}

TEST(A2AAgentSkillCatalogTests, APersonaGivesEachSkillOnce) {
    const std::string longName(300, 'n');
    const auto skills = A2AAgentSkillCatalog::personaSkills(" Reviewer\n", " ", {"a", " ", " a ", longName});
    ASSERT_EQ(skills.size(), 3U);
    EXPECT_EQ(skills[0], (A2AAgentSkill{"role", "Reviewer", "Declared role.", {}}));
    EXPECT_EQ(skills[1], (A2AAgentSkill{"skill:a", "a", "Agent Skill available in this agent's home.", {}}));
    EXPECT_EQ(skills[2].id, "skill:" + std::string(240, 'n'));
    EXPECT_EQ(skills[2].name.size(), 240U);
    EXPECT_TRUE(A2AAgentSkillCatalog::personaSkills(" ", "focus", {}).empty());
}

TEST(A2AAgentCardFactoryTests, ACardTellsWhoIsReachedHowAndByWhichRight) {
    A2AAgentCardFactory::LocalCLIAgent agent{
        .handle = *MeshHandle::make("ada"),
        .providerID = "claude",
        .agentID = UUID::random(),
        .baseURL = "http://127.0.0.1:4711",
        .extraSkills = {{"role", "Reviewer", "d", {}}, {"skill:a", "a", "d", {}}},
        .overrides = {.pushNotifications = true, .disabledSkillIDs = {"reply", "role"}}};
    const auto card = A2AAgentCardFactory::localCLIAgent(agent);
    EXPECT_TRUE(card.description.starts_with("Local claude CLI agent fronted by TARVO. "));
    EXPECT_NE(
        card.description.find(ProviderOutputFormatMatrix::describe("claude") + " Delivery is next-turn: "),
        std::string::npos);
    ASSERT_EQ(card.skills.size(), 2U) << "to reply cannot be switched off";
    EXPECT_EQ(card.skills[0].tags, (std::vector<std::string>{"claude", "streamJSONAssistant"}));
    EXPECT_EQ(card.skills[1].id, "skill:a");
    EXPECT_EQ(card.supportedInterfaces,
              (std::vector<A2AAgentInterface>{
                  {"http://127.0.0.1:4711/a2a", "JSONRPC", agent.agentID.text(), "1.0"}}));
    EXPECT_FALSE(card.capabilities.streaming);
    EXPECT_TRUE(card.capabilities.pushNotifications);
    EXPECT_EQ(encodeJSONValue(card)["security"]->serialized(), R"([{"tarvo-agent-token":[]}])");
    EXPECT_EQ(card.securitySchemes.at("tarvo-agent-token").scheme, "bearer");

    auto object = *encodeJSONValue(card).objectValue();
    EXPECT_EQ(decodeJSONValue<A2AAgentCard>(object), card);
    object.erase("security");
    object.erase("securitySchemes");
    EXPECT_TRUE(decodeJSONValue<A2AAgentCard>(object));
    object.erase("skills");
    EXPECT_FALSE(decodeJSONValue<A2AAgentCard>(object));
}

}  // namespace
}  // namespace tarvo
