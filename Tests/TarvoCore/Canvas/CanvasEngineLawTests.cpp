// Laws that hold for any operations: independent ones come to the same in either order, and the events of a
// change fold to what the change says.

#include <gtest/gtest.h>

#include <map>
#include <random>

#include "Canvas/CanvasScenes.hpp"
#include "Canvas/State/CanvasReducer.hpp"

namespace tarvo {
namespace {

using namespace scenes;
using Op = CanvasOperation;

/// Makes operations on a handful of elements, so that they often meet.
class Chance {
  public:
    explicit Chance(unsigned seed) : random_(seed) {}

    std::size_t below(std::size_t bound) { return random_() % bound; }
    std::string id() { return std::string(1, static_cast<char>('a' + below(8))); }
    std::vector<std::string> ids() {
        std::vector<std::string> some{id()};
        if (const auto other = id(); below(3) == 0 && other != some[0]) some.push_back(other);
        return some;
    }

    CanvasElement element() {
        constexpr std::string_view types[] = {"rectangle", "ellipse", "diamond", "text", "frame"};
        auto made = scenes::element(id(), std::string(types[below(5)]), double(below(2000)),
                                    double(below(2000)), double(below(200)), double(below(200)));
        made.angle = double(below(4));
        made.isDeleted = below(6) == 0;
        made.locked = below(12) == 0;
        return made;
    }
    CanvasState state() {
        auto made = scenes::state({});
        for (int i = 0; i < 7; ++i) {
            if (auto one = element(); !made.document.elements.find(one.id))
                made.document.elements.push_back(one);
        }
        return made;
    }

    Op::Case operation() {
        switch (below(12)) {
            case 0:
                return Op::CreateElements{{element()}};
            case 1:
                return Op::MoveElements{ids(), double(below(9)) - 4, double(below(9))};
            case 2:
                return Op::LockElements{ids(), below(2) == 0};
            case 3:
                return Op::DeleteElements{ids()};
            case 4:
                return Op::RestoreElements{ids()};
            case 5:
                return Op::GroupElements{ids(), "g" + std::to_string(below(3))};
            case 6:
                return Op::FrameElements{ids(), below(3) == 0 ? std::nullopt : std::optional(id())};
            case 7:
            case 8:
                return Op::ConnectElements{id(), id(), id()};
            case 9:
                return Op::AddComment{"k" + std::to_string(below(4)), id(), "Hm?"};
            default:
                return Op::UpdateElements{{patch()}};
        }
    }

  private:
    CanvasElementPatch patch() {
        CanvasElementPatch made;
        made.id = id();
        if (below(3) == 0) made.x = double(below(100));
        if (below(3) == 0) made.strokeColor = "#" + std::to_string(100 + below(900));
        if (below(3) == 0) made.backgroundColor = "#" + std::to_string(100 + below(900));
        if (below(4) == 0) made.text = "text " + std::to_string(below(9));
        return made;
    }

    std::mt19937 random_;
};

std::optional<CanvasState> landed(const CanvasState& on, CanvasOperationEnvelope what) {
    const auto decision = decide(on, what);
    const auto* commit = std::get_if<CanvasCommit>(&decision.value);
    if (commit == nullptr) return std::nullopt;
    return CanvasEngine::applying(*commit, what, on);
}

/// What a scene shows: neither the order in which new elements came, nor the stamps of a revision.
std::map<std::string, CanvasElement> shown(const CanvasState& state) {
    std::map<std::string, CanvasElement> byID;
    for (auto element : state.document.elements) {
        element.versionNonce = 0;
        byID.emplace(element.id, element);
    }
    return byID;
}

TEST(CanvasEngineLaws, IndependentOperationsMergeInEitherOrder) {
    Chance chance(7);
    int merged = 0;
    for (int round = 0; round < 6'000; ++round) {
        const auto canvas = chance.state();
        const auto first = envelope(chance.operation());
        const auto second = envelope(chance.operation());
        const auto inOrder = [&](const auto& earlier, auto later) {
            const auto between = landed(canvas, earlier);
            later.baseRevision = 7;
            return between ? landed(*between, later) : std::nullopt;
        };
        const auto one = inOrder(first, second);
        const auto other = inOrder(second, first);
        if (!one || !other) continue;
        ++merged;
        ASSERT_EQ(shown(*one), shown(*other))
            << encodeJSON(first.operation) << " and " << encodeJSON(second.operation);
    }
    EXPECT_GT(merged, 400);
}

CanvasEvent event(CanvasEventPayload payload, std::vector<CanvasElementBeforeImage> images,
                  std::int64_t seq) {
    CanvasEvent made;
    made.id = CanvasEventID{{1'000}, seq};
    made.canvasID = "c";
    made.actor = agent;
    made.transactionID.bytes[0] = static_cast<std::uint8_t>(seq);
    made.timestampMS = {1'000};
    made.beforeImages = std::move(images);
    made.payload = std::move(payload);
    return made;
}

/// The elements as a fold of whole-element events leaves them, and of the others without the stamps.
std::vector<CanvasElement> told(const CanvasElementList& elements, bool withStamps) {
    std::vector<CanvasElement> all;
    for (auto element : elements) {
        if (!withStamps) element.version = element.versionNonce = element.updated.value = 0;
        all.push_back(element);
    }
    return all;
}

TEST(CanvasEngineLaws, EventsFoldToWhatTheChangeSays) {
    Chance chance(11);
    int folded = 0;
    for (int round = 0; round < 4'000; ++round) {
        const auto canvas = chance.state();
        CanvasEventPayload::ElementsCreated all;
        for (std::size_t i = 0; i < canvas.document.elements.size(); ++i)
            all.elements.push_back(canvas.document.elements.shared(i));
        CanvasProjection projection;
        ASSERT_TRUE(CanvasReducer::apply(event({all}, {}, 1), projection));

        const auto what = envelope(chance.operation());
        const auto decision = decide(canvas, what);
        const auto* commit = std::get_if<CanvasCommit>(&decision.value);
        if (commit == nullptr) continue;
        ++folded;
        bool isWhole = true;
        std::int64_t seq = 1;
        for (auto& step : CanvasEngine::commitSteps(what.operation, *commit)) {
            const auto kind = step.payload.kind();
            isWhole = isWhole && kind != "delete" && kind != "restore" && kind != "group" && kind != "frame";
            ASSERT_TRUE(CanvasReducer::apply(event(step.payload, step.beforeImages, ++seq), projection));
        }
        const auto expected = CanvasEngine::applying(*commit, what, canvas);
        ASSERT_EQ(told(projection.elements, isWhole), told(expected.document.elements, isWhole))
            << encodeJSON(what.operation);
        ASSERT_EQ(projection.comments, expected.comments);
        for (const auto& anomaly : projection.anomalies)
            ASSERT_TRUE(std::holds_alternative<CanvasFoldAnomaly::ElementIDReused>(anomaly.value));
    }
    EXPECT_GT(folded, 500);
}

}  // namespace
}  // namespace tarvo
