#include "Canvas/Migration/CanvasMigrationPlanner.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "Canvas/State/CanvasReducer.hpp"

namespace tarvo {
namespace {

namespace Planner = CanvasMigrationPlanner;
using Payload = CanvasEventPayload;

CanvasElement seed(std::string id, double x = 0, bool isDeleted = false) {
    CanvasElement element;
    element.id = std::move(id);
    element.type = "rectangle";
    element.x = x;
    element.isDeleted = isDeleted;
    return element;
}

void fold(CanvasProjection& projection, const std::vector<CanvasPlannedEvent>& events) {
    for (const auto& planned : events) {
        CanvasEvent event;
        event.id = {{1}, projection.upToSeq + 1};
        event.canvasID = "c";
        event.actor = Planner::systemActor();
        event.transactionID = UUID::random();
        event.idempotencyKey = planned.idempotencyKey;
        event.beforeImages = planned.beforeImages;
        event.payload = planned.payload;
        ASSERT_TRUE(CanvasReducer::applyRecordingIdempotency(event, projection));
    }
}

std::vector<std::string> keys(const std::vector<CanvasPlannedEvent>& events) {
    std::vector<std::string> found;
    for (const auto& event : events) found.push_back(event.idempotencyKey);
    return found;
}

TEST(CanvasMigrationPlannerTests, EventsHaveTheKeysOfTheirStepsAndNeverAUsedOne) {
    CanvasDocument document;
    document.elements = {seed("a"), seed("b")};
    CanvasSidecar sidecar;
    sidecar.title = "T";
    sidecar.grants = {{"ada", CanvasRole::editor}, {"olga", CanvasRole::owner}};
    CanvasProjection projection;
    const auto first = Planner::plan(projection, document, sidecar, "f0");
    EXPECT_EQ(keys(first),
              (std::vector<std::string>{"canvas-migration:f0:create:a", "canvas-migration:f0:metadata",
                                        "canvas-migration:f0:grant:ada", "canvas-migration:f0:grant:olga"}));
    EXPECT_EQ(Planner::plan(projection, document, sidecar, "f0"), first);
    fold(projection, first);
    EXPECT_EQ(projection.elements, document.elements);
    EXPECT_EQ(keys(Planner::plan(projection, document, sidecar, "f0")), std::vector<std::string>{});

    // The same snapshot once more, after the log went another way.
    auto other = sidecar;
    other.grants = {{"olga", CanvasRole::owner}};
    fold(projection, Planner::plan(projection, document, other, "f1"));
    EXPECT_EQ(projection.grants->at("ada"), CanvasRole::viewer) << "a grant that is gone gives no rights";
    const auto again = Planner::plan(projection, document, sidecar, "f0");
    EXPECT_EQ(keys(again), std::vector<std::string>{"canvas-migration:f0:grant:ada#2"});
}

TEST(CanvasMigrationPlannerTests, WhatIsFoldedComesToTheSnapshotAndElementsKeepTheirOrder) {
    std::mt19937 random(7);
    int kept = 0;
    for (int round = 0; round < 300; ++round) {
        const auto someElements = [&](bool inOrder) {
            std::vector<std::string> ids{"a", "b", "c", "d", "e", "f"};
            if (!inOrder) std::shuffle(ids.begin(), ids.end(), random);
            CanvasElementList elements;
            for (const auto& id : ids) {
                if (random() % 3 != 0)
                    elements.push_back(seed(id, random() % 2 == 0 ? 0 : 1, random() % 4 == 0));
            }
            return elements;
        };
        CanvasProjection projection;
        CanvasDocument document;
        document.elements = someElements(true);
        fold(projection, Planner::plan(projection, document, {}, "0"));
        document.elements = someElements(random() % 4 != 0);
        const bool canKeep = Planner::canKeepHistory(projection, document);
        kept += canKeep ? 1 : 0;
        fold(projection, Planner::plan(projection, document, {}, "1"));
        EXPECT_TRUE(Planner::plan(projection, document, {}, "1").empty());
        EXPECT_TRUE(projection.anomalies.empty());
        CanvasElementList migrated;
        for (std::size_t at = 0; at < projection.elements.size(); ++at) {
            const auto& held = projection.elements.shared(at);
            if (document.element(held->id) != nullptr)
                migrated.push_back(held);
            else
                EXPECT_TRUE(held->isDeleted);
        }
        EXPECT_EQ(migrated == document.elements, canKeep) << "round " << round;
    }
    EXPECT_GT(kept, 30);
    EXPECT_LT(kept, 270);
}

TEST(CanvasMigrationPlannerTests, LargeScenesAreCutIntoEventsThatALogCanHold) {
    CanvasDocument document;
    for (int i = 0; i < 9; ++i) {
        auto large = seed("e" + std::to_string(i));
        large.text = std::string(Planner::eventByteBudget / 3, 'x');
        document.elements.push_back(large);
    }
    document.elements.edit(4).text = std::string(Planner::eventByteBudget * 2, 'x');
    const auto sizes = [](const std::vector<CanvasPlannedEvent>& events) {
        std::vector<std::size_t> counts;
        for (const auto& event : events) counts.push_back(Planner::elementCount(event.payload));
        return counts;
    };
    CanvasProjection projection;
    const CanvasSidecar sidecar;
    auto events = Planner::plan(projection, document, sidecar, "f");
    EXPECT_EQ(sizes(events), (std::vector<std::size_t>{2, 2, 1, 2, 2, 0}))
        << "the one with the title is last";
    fold(projection, events);
    for (std::size_t at = 0; at < 9; ++at) document.elements.edit(at).x = 1;
    events = Planner::plan(projection, document, sidecar, "g");
    EXPECT_EQ(sizes(events), (std::vector<std::size_t>{1, 1, 1, 1, 1, 1, 1, 1, 1})) << "with what they were";
}

TEST(CanvasMigrationPlannerTests, TheFingerprintNamesWhatIsMigratedAndNothingElse) {
    CanvasRecord record;
    record.document.elements = {seed("a"), seed("b")};
    record.sidecar.title = "T";
    record.sidecar.grants = {{"ada", CanvasRole::editor}};
    const auto of = [](const CanvasRecord& r) { return Planner::fingerprint(r.document, r.sidecar); };
    const auto original = of(record);
    EXPECT_EQ(original, "4c473348c3956568") << "journals and logs hold it";

    auto same = record;
    same.sidecar.revision = 9;
    same.sidecar.proposals.resize(1);
    same.document.source = "https://elsewhere.example";
    EXPECT_EQ(of(same), original);
    const std::function<void(CanvasRecord&)> changes[] = {
        [](CanvasRecord& r) { r.document.elements.edit(0).versionNonce = 1; },
        [](CanvasRecord& r) {
            r.document.elements = {r.document.elements[1], r.document.elements[0]};
        },
        [](CanvasRecord& r) {
            r.document.appState = JSONObject{{"gridSize", 20}};
        },
        [](CanvasRecord& r) {
            r.document.files = JSONObject{{"f", 1}};
        },
        [](CanvasRecord& r) { r.sidecar.title += "!"; },
        [](CanvasRecord& r) { r.sidecar.defaultRole = CanvasRole::commenter; },
        [](CanvasRecord& r) { r.sidecar.grants["ada"] = CanvasRole::viewer; },
    };
    for (const auto& change : changes) {
        auto other = record;
        change(other);
        EXPECT_NE(of(other), original);
    }
}

}  // namespace
}  // namespace tarvo
