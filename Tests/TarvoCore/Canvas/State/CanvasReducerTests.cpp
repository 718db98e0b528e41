#include "Canvas/State/CanvasReducer.hpp"

#include <gtest/gtest.h>

#include "Canvas/CanvasSession.hpp"

namespace tarvo {
namespace {

using Payload = CanvasEventPayload;
using Anomaly = CanvasFoldAnomaly;
using Step = CanvasUndoStep;
using Element = CopyOnWrite<CanvasElement>;

/// A canvas to which events are told one after the other, each with a transaction of its own.
struct Canvas {
    CanvasProjection now;

    std::int64_t tell(Payload::Case payload, std::vector<CanvasElementBeforeImage> images = {}) {
        auto event = sampleEvent(now.upToSeq + 1, std::move(payload));
        event.beforeImages = std::move(images);
        EXPECT_TRUE(CanvasReducer::apply(event, now));
        return event.id.seq;
    }
    std::int64_t create(const std::string& id, double x = 0) {
        return tell(Payload::ElementsCreated{{sampleElement(id, x)}});
    }
    /// With the before-images that belong to it.
    std::int64_t move(const std::string& id, double x) {
        const auto at = now.elements.find(id).value();
        return tell(Payload::ElementsMutated{{sampleElement(id, x)}},
                    {CanvasElementBeforeImage::capturing(now.elements.shared(at), at)});
    }
    std::int64_t undo(std::int64_t seq) { return tell(Payload::TransactionUndone{sampleTransaction(seq)}); }
    [[nodiscard]] const CanvasElement& element(const std::string& id) const {
        return now.elements[now.elements.find(id).value()];
    }
    [[nodiscard]] std::vector<std::string> order() const {
        std::vector<std::string> ids;
        for (const auto& element : now.elements) ids.push_back(element.id);
        return ids;
    }
    [[nodiscard]] std::vector<Anomaly> anomalies() const {
        return {now.anomalies.begin(), now.anomalies.end()};
    }
    [[nodiscard]] const std::vector<Step>& steps(std::int64_t seq) const {
        return now.transaction(sampleTransaction(seq))->steps;
    }
};

/// What a person sees of a canvas.
auto scene(const CanvasProjection& canvas) {
    return std::tuple(canvas.elements, canvas.origins, canvas.title, canvas.defaultRole, canvas.grants,
                      canvas.comments);
}

TEST(CanvasReducerTests, RefusesWhatDoesNotFollowAndLeavesTheCanvasAlone) {
    Canvas canvas;
    for (int i = 0; i < 7; ++i) canvas.create("k" + std::to_string(i));
    const auto before = canvas.now;
    const auto refused = [&](
                             std::int64_t seq, void (*change)(CanvasEvent&) = [](CanvasEvent&) {}) {
        auto event = sampleEvent(seq, Payload::ElementsDeleted{{"k1"}});
        change(event);
        // What came before the refused event in a fold does not stay either.
        const auto first = sampleEvent(8, Payload::ElementsDeleted{{"k2"}});
        auto later = event;
        later.id.seq += 1;
        const bool isRefusedInAFold = !CanvasReducer::fold({first, later}, canvas.now);
        EXPECT_TRUE(isRefusedInAFold);
        const auto result = CanvasReducer::applyRecordingIdempotency(event, canvas.now);
        EXPECT_EQ(canvas.now, before);
        return result ? "" : result.error().description();
    };
    EXPECT_EQ(refused(7), "seq 7 is part of the canvas already, which is at seq 7");
    EXPECT_EQ(refused(-2), "seq -2 is part of the canvas already, which is at seq 7");
    EXPECT_EQ(refused(9), "seq 9 stands where seq 8 was expected");
    EXPECT_EQ(refused(9, [](CanvasEvent& event) { event.canvasID = "-plan"; }),
              "it belongs to canvas \"-plan\", not \"plan\"");
    EXPECT_EQ(refused(9, [](CanvasEvent& event) { event.schemaVersion = 2; }),
              "it uses schema version 2; this build understands 1");
}

TEST(CanvasReducerTests, AnIDCreatedAgainBeginsAnotherLifeInItsPlace) {
    Canvas canvas;
    const auto first = canvas.create("a", 1);
    canvas.create("b");
    canvas.tell(Payload::ElementsDeleted{{"a"}});
    const auto tombstone = canvas.element("a");
    const auto again = canvas.create("a", 2);
    EXPECT_EQ(canvas.order(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(canvas.anomalies().back(),
              (Anomaly{Anomaly::ElementIDReused{"a", {"a", first}, {"a", again}, true, again}}));

    // Undoing the first creation must not touch what goes by the same id now.
    const auto conflict = canvas.undo(first);
    EXPECT_EQ(
        canvas.anomalies().back(),
        (Anomaly{Anomaly::LineageConflict{"a", {"a", first}, CanvasElementLineage{"a", again}, conflict}}));
    EXPECT_EQ(canvas.element("a").x, 2);

    canvas.undo(again);
    EXPECT_EQ(canvas.element("a"), tombstone);
    EXPECT_EQ(canvas.now.lineage("a"), (CanvasElementLineage{"a", first}));
    EXPECT_EQ(canvas.now.liveElements().size(), 1U);
}

TEST(CanvasReducerTests, UnknownElementsAreAnomaliesBesideWhatIsDone) {
    Canvas canvas;
    canvas.create("a");
    const std::pair<Payload::Case, std::string> cases[] = {
        {Payload::ElementsMutated{{sampleElement("x"), sampleElement("a", 3)}}, "mutate"},
        {Payload::ElementsDeleted{{"x", "a"}}, "delete"},
        {Payload::ElementsRestored{{"x", "a"}}, "restore"},
        {Payload::GroupChanged{{"x", "a"}, {"g"}}, "group"},
        {Payload::FrameChanged{{"x", "a"}, "f"}, "frame"},
    };
    auto expected = sampleElement("a", 3);
    expected.groupIDs = {"g"};
    expected.frameID = "f";
    for (const auto& [payload, kind] : cases) {
        const auto seq = canvas.tell(payload);
        const auto anomalies = canvas.anomalies();
        ASSERT_GE(anomalies.size(), 2U);
        EXPECT_EQ(anomalies[anomalies.size() - 2], (Anomaly{Anomaly::UnknownElement{"x", kind, seq}}));
        EXPECT_EQ(anomalies.back(), (Anomaly{Anomaly::MissingBeforeImage{"a", kind, seq}}));
        EXPECT_EQ(canvas.steps(seq).size(), 1U);
        EXPECT_EQ(canvas.element("a").isDeleted, kind == "delete");
    }
    EXPECT_EQ(canvas.element("a"), expected);
    canvas.tell(Payload::FrameChanged{{"a"}, {}});
    EXPECT_EQ(canvas.element("a").frameID, std::nullopt);
}

TEST(CanvasReducerTests, TheFirstBeforeImageOfAnElementIsWhatUndoPutsBack) {
    const auto image = [](std::optional<Element> element, std::optional<std::int64_t> zIndex) {
        return CanvasElementBeforeImage{"a", std::move(element), zIndex};
    };
    const struct {
        std::vector<CanvasElementBeforeImage> images;
        double restoredX;
        std::int64_t zIndex;
        bool isMissing;
    } cases[] = {
        {{}, 1, 1, true},
        {{image(Element(sampleElement("a", 5)), 4), image(Element(sampleElement("a", 6)), 5)}, 5, 4, false},
        {{image(Element(sampleElement("a", 5)), {})}, 5, 1, false},
        {{image({}, 4)}, 1, 4, true},
        {{CanvasElementBeforeImage::ofAbsent("b")}, 1, 1, true},
    };
    for (const auto& expected : cases) {
        Canvas canvas;
        canvas.create("b");
        canvas.create("a", 1);
        const auto seq = canvas.tell(Payload::ElementsMutated{{sampleElement("a", 2)}}, expected.images);
        EXPECT_EQ(canvas.anomalies().size(), expected.isMissing ? 1U : 0U);
        const CanvasElementLineage lineage{"a", 2};
        EXPECT_EQ(canvas.steps(seq),
                  (std::vector<Step>{{Step::RestoreElement{sampleElement("a", expected.restoredX), lineage,
                                                           expected.zIndex, lineage}}}));
        canvas.undo(seq);
        EXPECT_EQ(canvas.element("a").x, expected.restoredX);
        EXPECT_EQ(canvas.order(), (std::vector<std::string>{"b", "a"}));
    }
}

TEST(CanvasReducerTests, UndoneTransactionsTellWhyTheyAreNotUndoneAgain) {
    Canvas canvas;
    const auto created = canvas.create("a", 1);
    const auto undone = canvas.undo(created);
    EXPECT_TRUE(canvas.now.elements.empty());
    const auto again = canvas.undo(created);
    const auto self = canvas.undo(canvas.now.upToSeq + 1);
    const auto unknown = canvas.undo(999);
    EXPECT_EQ(canvas.anomalies(), (std::vector<Anomaly>{
                                      {Anomaly::TransactionAlreadyUndone{sampleTransaction(created), again}},
                                      {Anomaly::SelfReferentialUndo{sampleTransaction(self), self}},
                                      {Anomaly::TransactionNotRetained{sampleTransaction(999), unknown}},
                                  }));
    canvas.undo(undone);
    EXPECT_EQ(canvas.element("a").x, 1);
    EXPECT_FALSE(canvas.now.transaction(sampleTransaction(created))->isUndone);
    EXPECT_EQ(canvas.now.lineage("a"), (CanvasElementLineage{"a", created}));

    // Only so many are kept, whatever they did.
    for (auto left = 200; left > 0; --left) canvas.tell(Payload::SnapshotWritten{1});
    const auto late = canvas.undo(created);
    EXPECT_EQ(canvas.anomalies().back(),
              (Anomaly{Anomaly::TransactionNotRetained{sampleTransaction(created), late}}));
    EXPECT_EQ(canvas.now.transactions.size(), CanvasProjection::undoDepthLimit);
    EXPECT_EQ(canvas.now.transaction(sampleTransaction(undone)), nullptr);
}

TEST(CanvasReducerTests, AnElementComesBackWhereItStood) {
    Canvas canvas;
    for (const auto* id : {"a", "b", "c"}) canvas.create(id);
    const auto undone = canvas.undo(2);
    EXPECT_EQ(canvas.order(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(canvas.now.elements.find("c"), 1U);
    canvas.undo(undone);
    EXPECT_EQ(canvas.order(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(canvas.now.origins, (PersistentVector<std::int64_t>{1, 2, 3}));
    // Where the place is gone, or the id is in use, it yields.
    const auto undoneAgain = canvas.undo(2);
    const auto reused = canvas.create("b", 9);
    const auto conflict = canvas.undo(undoneAgain);
    EXPECT_EQ(
        canvas.anomalies().back(),
        (Anomaly{Anomaly::LineageConflict{"b", {"b", 2}, CanvasElementLineage{"b", reused}, conflict}}));
    EXPECT_EQ(canvas.element("b").x, 9);
}

TEST(CanvasReducerTests, EventsOfOneTransactionAreUndoneTogetherFromTheLastToTheFirst) {
    Canvas canvas;
    const auto empty = scene(canvas.now);
    for (std::int64_t seq = 1; seq <= 3; ++seq) {
        auto event = sampleEvent(seq, seq == 1 ? Payload::Case(Payload::ElementsCreated{{sampleElement("a")}})
                                               : Payload::ElementsMutated{{sampleElement("a", 1)}});
        event.transactionID = sampleTransaction(77);
        ASSERT_TRUE(CanvasReducer::apply(event, canvas.now));
    }
    const auto& transaction = *canvas.now.transaction(sampleTransaction(77));
    EXPECT_EQ(std::pair(transaction.firstSeq, transaction.lastSeq), std::pair(1L, 3L));
    canvas.undo(77);
    EXPECT_EQ(scene(canvas.now), empty);
}

TEST(CanvasReducerTests, TitleRolesAndCommentsComeAndGo) {
    Canvas canvas;
    canvas.tell(Payload::MetadataChanged{"Plan", {}});
    const auto role = canvas.tell(Payload::MetadataChanged{{}, CanvasRole::commenter});
    const auto granted = canvas.tell(Payload::RoleAssigned{"ada", CanvasRole::editor});
    const auto raised = canvas.tell(Payload::RoleAssigned{"ada", CanvasRole::owner});
    const auto comment = canvas.tell(Payload::CommentAdded{"c", {}, "Why?"});
    const auto second = canvas.tell(Payload::CommentAdded{"d", "k", "So."});
    const auto reused = canvas.tell(Payload::CommentAdded{"c", {}, "Again?"});
    EXPECT_EQ(canvas.anomalies(), (std::vector<Anomaly>{{Anomaly::CommentIDReused{"c", reused}}}));
    EXPECT_EQ(canvas.now.title, "Plan");
    EXPECT_EQ(canvas.now.defaultRole, CanvasRole::commenter);
    EXPECT_EQ(canvas.now.comments[0],
              (ProjectedComment{"c", {}, "Why?", "ada", Milliseconds{1730000050000 + comment}}));

    canvas.undo(raised);
    EXPECT_EQ(canvas.now.grants->at("ada"), CanvasRole::editor);
    canvas.undo(granted);
    EXPECT_TRUE(canvas.now.grants->empty());
    canvas.undo(role);
    EXPECT_EQ(canvas.now.defaultRole, CanvasRole::viewer);
    EXPECT_EQ(canvas.now.title, "Plan");
    const auto removed = canvas.undo(comment);
    EXPECT_EQ(canvas.now.commentIndex("c"), std::nullopt);
    EXPECT_EQ(canvas.now.commentIndex("d"), 0U);
    canvas.undo(removed);
    EXPECT_EQ(canvas.now.commentIndex("c"), 0U);
    EXPECT_EQ(canvas.now.commentIndex("d"), 1U);
    // A comment that is gone already is nobody's trouble.
    canvas.undo(second);
    EXPECT_EQ(canvas.now.anomalies.size(), 1U);
}

TEST(CanvasReducerTests, HousekeepingKeepsWithinTheLogAndAnomaliesWithinTheirLimit) {
    Canvas canvas;
    canvas.tell(Payload::SnapshotWritten{1});
    const auto ahead = canvas.tell(Payload::SnapshotWritten{3});
    EXPECT_EQ(canvas.now.lastSnapshotSeq, 1);
    EXPECT_EQ(canvas.anomalies(), (std::vector<Anomaly>{{Anomaly::SnapshotAheadOfLog{3, ahead}}}));
    for (int i = 0; i < 200; ++i) canvas.tell(Payload::ElementsDeleted{{"x"}});
    EXPECT_EQ(canvas.now.anomalies.size(), CanvasProjection::anomalyLimit);
    EXPECT_EQ(canvas.now.droppedAnomalyCount, 1);
    EXPECT_EQ(canvas.anomalies().back(), (Anomaly{Anomaly::UnknownElement{"x", "delete", 202}}));
}

TEST(CanvasReducerTests, UndoRestoresTheSceneAndUndoneAgainTheChange) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        CanvasSession session(seed, CanvasSession::BeforeImages::honest);
        Canvas canvas;
        for (int i = 0; i < 120; ++i) {
            const auto event = session.next(canvas.now);
            auto changed = canvas;
            ASSERT_TRUE(CanvasReducer::apply(event, changed.now));
            auto undone = changed;
            const auto undo = undone.undo(event.id.seq);
            ASSERT_EQ(scene(undone.now), scene(canvas.now)) << lineOf(event).bytes;
            undone.undo(undo);
            ASSERT_EQ(scene(undone.now), scene(changed.now)) << lineOf(event).bytes;
            canvas = std::move(changed);
        }
    }
}

TEST(CanvasReducerTests, AnEventsLineIsTheOneFormOfTheEvent) {
    const FoldedSession session(5, 400);
    for (const auto& event : session.events) {
        const auto line = lineOf(event);
        EXPECT_EQ(line.seq, event.id.seq);
        const auto back = decodeJSON<CanvasEvent>(line.bytes);
        ASSERT_TRUE(back) << back.error().message();
        ASSERT_EQ(*back, event);
        ASSERT_EQ(lineOf(*back), line);
    }
}

}  // namespace
}  // namespace tarvo
