#include "Canvas/State/CanvasProjection.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasSession.hpp"
#include "Canvas/State/CanvasReducer.hpp"
#include "Canvas/State/CanvasSnapshot.hpp"

namespace tarvo {
namespace {

TEST(CanvasProjectionTests, AFoldThatGoesThroughASnapshotIsTheSame) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        const FoldedSession session(seed, 700);
        CanvasProjection canvas;
        std::vector<std::pair<CanvasProjection, std::string>> earlier;
        for (const auto& event : session.events) {
            if (event.id.seq * 7919 % 97 < 4) {
                const auto text = encodeJSON(canvas);
                const auto back = decodeJSON<CanvasProjection>(text);
                ASSERT_TRUE(back) << back.error().message();
                ASSERT_EQ(*back, canvas);
                ASSERT_EQ(encodeJSON(*back), text);
                earlier.emplace_back(canvas, text);
                canvas = *back;
            }
            ASSERT_TRUE(CanvasReducer::applyRecordingIdempotency(event, canvas));
        }
        EXPECT_EQ(canvas, session.canvas);
        EXPECT_EQ(encodeJSON(canvas), encodeJSON(session.canvas));
        EXPECT_GT(canvas.droppedAnomalyCount, 0);
        EXPECT_EQ(canvas.transactions.size(), CanvasProjection::undoDepthLimit);
        // What was told of a canvas stays true of the copy it was told of, whatever came after.
        for (const auto& [copy, text] : earlier) ASSERT_EQ(encodeJSON(copy), text);
    }
}

TEST(CanvasProjectionTests, StandsUnderItsKeysAndIsFoundByThem) {
    CanvasProjection canvas;
    auto event =
        sampleEvent(1, CanvasEventPayload::ElementsCreated{{sampleElement("b"), sampleElement("a")}});
    event.idempotencyKey = "key";
    ASSERT_TRUE(CanvasReducer::applyRecordingIdempotency(event, canvas));
    const auto stored = encodeJSONValue(canvas);
    EXPECT_EQ(stored["elementIndex"]->serialized(), R"({"a":1,"b":0})");
    EXPECT_EQ(stored["lineages"]->serialized(),
              R"({"a":{"elementID":"a","originSeq":1},"b":{"elementID":"b","originSeq":1}})");
    EXPECT_EQ(stored["transactionIndex"]->serialized(), R"({"0F8FAD5B-D9CB-469F-0000-000000000001":0})");
    EXPECT_EQ(stored["idempotency"]->serialized(),
              R"({"droppedKeyCount":0,"entries":[{"eventID":{"millis":1730000050001,"seq":1},"key":"key",)"
              R"("scope":"ada"}]})");
    EXPECT_EQ(decodeJSONValue<CanvasProjection>(stored), canvas);
    EXPECT_EQ(encodeJSON(CanvasProjection{}),
              R"({"anomalies":[],"comments":[],"defaultRole":"viewer","droppedAnomalyCount":0,)"
              R"("elementIndex":{},"elements":[],"grants":{},"lastSnapshotSeq":0,"lineages":{},)"
              R"("transactionIndex":{},"transactions":[],"upToSeq":0,"version":1})");
    EXPECT_EQ(decodeJSON<CanvasProjection>(encodeJSON(CanvasProjection{})), CanvasProjection{});
}

TEST(CanvasProjectionTests, RefusesATextThatContradictsItself) {
    CanvasProjection canvas;
    ASSERT_TRUE(CanvasReducer::apply(
        sampleEvent(1, CanvasEventPayload::ElementsCreated{{sampleElement("a"), sampleElement("b")}}),
        canvas));
    ASSERT_TRUE(CanvasReducer::apply(sampleEvent(2, CanvasEventPayload::CommentAdded{"c", {}, ""}), canvas));
    const auto text = encodeJSON(canvas);
    ASSERT_TRUE(decodeJSON<CanvasProjection>(text));
    const std::tuple<std::string, std::string, std::string> cases[] = {
        {R"("elementIndex":{"a":0,"b":1})", R"("elementIndex":{"a":1,"b":0})", "elementIndex"},
        {R"("elementIndex":{"a":0,"b":1})", R"("elementIndex":{"a":0,"b":2})", "elementIndex"},
        {R"("elementIndex":{"a":0,"b":1})", R"("elementIndex":{"a":0,"b":-1})", "elementIndex"},
        {R"("elementIndex":{"a":0,"b":1})", R"("elementIndex":{"a":0})", "elementIndex"},
        {R"("elementIndex":{"a":0,"b":1})", R"("elementIndex":{"a":0,"b":1,"c":1})", "elementIndex"},
        {R"("id":"b")", R"("id":"a")", "elementIndex"},
        {R"("lineages":{"a":{"elementID":"a")", R"("lineages":{"a":{"elementID":"b")", "lineages"},
        {R"("lineages":{"a":)", R"("lineages":{"aa":)", "lineages"},
        {R"(-000000000002":1)", R"(-000000000002":0)", "transactionIndex"},
        {R"(-000000000002":1)", R"(-000000000003":1)", "transactionIndex"},
        {R"("comments":[)", R"("comments":[{"authorID":"","body":"","createdAtMS":0,"id":"c"},)",
         "comment id"},
        {R"(,"version":1})", "}", "version: is missing"},
    };
    for (const auto& [from, to, reason] : cases) {
        auto changed = text;
        const auto at = changed.rfind(from);
        ASSERT_NE(at, std::string::npos) << from;
        changed.replace(at, from.size(), to);
        const auto result = decodeJSON<CanvasProjection>(changed);
        ASSERT_FALSE(result) << to;
        EXPECT_NE(result.error().message().find(reason), std::string::npos) << result.error().message();
    }
}

TEST(CanvasSnapshotTests, DescribesOneCanvasInOneVersion) {
    const CanvasSnapshot snapshot{1, "My plan", sampleWorkspace, {}};
    EXPECT_TRUE(snapshot.describes("My plan", sampleWorkspace));
    EXPECT_TRUE(snapshot.describes("My-plan", sampleWorkspace));
    EXPECT_FALSE(snapshot.describes("plan", sampleWorkspace));
    EXPECT_FALSE(snapshot.describes("My plan", UUID{}));
    EXPECT_FALSE(snapshot.describes("..", sampleWorkspace));
    EXPECT_FALSE((CanvasSnapshot{1, "..", sampleWorkspace, {}}).describes("..", sampleWorkspace));
    EXPECT_FALSE((CanvasSnapshot{0, "plan", sampleWorkspace, {}}).describes("plan", sampleWorkspace));
    EXPECT_FALSE((CanvasSnapshot{2, "plan", sampleWorkspace, {}}).describes("plan", sampleWorkspace));
    auto folded = snapshot;
    folded.projection.canvasID = "My.plan";
    EXPECT_TRUE(folded.describes("My plan", sampleWorkspace));
    folded.projection.canvasID = "plan";
    EXPECT_FALSE(folded.describes("My plan", sampleWorkspace));
}

TEST(CanvasIdempotencyLedgerTests, KeepsTheFirstEventOfEachKeyAndTheNewestKeys) {
    CanvasIdempotencyLedger ledger;
    const auto id = [](std::int64_t seq) { return CanvasEventID{Milliseconds{1}, seq}; };
    const auto note = [&](std::int64_t seq) { ledger.note("key" + std::to_string(seq), "ada", id(seq)); };
    note(1);
    ledger.note("key1", "ada", id(9));
    ledger.note("", "ada", id(9));
    EXPECT_EQ(ledger.entries.size(), 1U);
    EXPECT_EQ(ledger.outcome("key1", "ada"), id(1));
    EXPECT_EQ(ledger.outcome("key1", "bob"), std::nullopt);
    EXPECT_EQ(ledger.outcome("", "ada"), std::nullopt);
    ledger.note("key1", "bob", id(2));
    EXPECT_EQ(ledger.outcome("key1", "bob"), id(2));

    for (std::int64_t seq = 3; seq <= 512; ++seq) note(seq);
    EXPECT_EQ(ledger.entries.size(), 512U);
    note(513);
    EXPECT_EQ(ledger.entries.size(), 384U);
    EXPECT_EQ(ledger.droppedKeyCount, 129);
    EXPECT_EQ(ledger.outcome("key129", "ada"), std::nullopt);
    EXPECT_EQ(ledger.outcome("key130", "ada"), id(130));
    // A key that was dropped is a new one.
    ledger.note("key1", "ada", id(600));
    EXPECT_EQ(decodeJSON<CanvasIdempotencyLedger>(encodeJSON(ledger))->outcome("key1", "ada"), id(600));
}

}  // namespace
}  // namespace tarvo
