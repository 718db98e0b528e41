// Any operation that can be read is refused or comes to a change that can be stored: its events fold to the
// same scene, and what it makes can be read back, advised on and drawn.

#include <cstdlib>

#include "Canvas/CanvasAdvice.hpp"
#include "Canvas/CanvasEngine.hpp"
#include "Canvas/CanvasSVG.hpp"
#include "Canvas/State/CanvasReducer.hpp"

namespace {

using namespace tarvo;

CanvasState scene() {
    CanvasState state;
    state.revision = 3;
    state.defaultRole = CanvasRole::owner;
    const auto add = [&](const char* id, const char* type, double x) {
        CanvasElement element;
        element.id = id;
        element.type = type;
        element.x = x;
        element.width = 100;
        element.height = 50;
        element.isDeleted = *id == 'd';
        element.locked = *id == 'l';
        state.document.elements.push_back(std::move(element));
    };
    add("a", "rectangle", 0);
    add("b", "ellipse", 300);
    add("f", "frame", 600);
    add("n", "arrow", 50);
    add("d", "text", 0);
    add("l", "diamond", 0);
    state.remember({2, "x", {}});
    CanvasFootprint footprint;
    footprint.touch("a", {CanvasElementProperty::x});
    state.remember({3, "x", footprint});
    return state;
}

CanvasEvent event(CanvasEventPayload payload, std::vector<CanvasElementBeforeImage> images,
                  std::int64_t seq) {
    CanvasEvent made;
    made.id = CanvasEventID{{0}, seq};
    made.canvasID = "c";
    made.payload = std::move(payload);
    made.beforeImages = std::move(images);
    return made;
}

CanvasProjection projectionOf(const CanvasState& state) {
    CanvasEventPayload::ElementsCreated all;
    for (std::size_t i = 0; i < state.document.elements.size(); ++i)
        all.elements.push_back(state.document.elements.shared(i));
    CanvasProjection projection;
    if (!CanvasReducer::apply(event({all}, {}, 1), projection)) std::abort();
    return projection;
}

void check(bool holds) {
    if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto envelope = decodeJSON<CanvasOperationEnvelope>({reinterpret_cast<const char*>(data), size});
    if (!envelope) return 0;
    static const auto state = scene();
    static const auto start = projectionOf(state);
    const CanvasExecutionScope scope{"c", envelope->workspaceID};
    CanvasExecutionGovernor governor;
    const auto decision = CanvasEngine::decide(*envelope, state, scope, &governor);
    if (const auto* conflict = std::get_if<CanvasApplyOutcome::Conflict>(&decision.value))
        check(!conflict->message().empty());
    if (const auto* rejected = std::get_if<CanvasApplyOutcome::Rejected>(&decision.value))
        check(!rejected->rejection.message().empty());
    const auto* commit = std::get_if<CanvasCommit>(&decision.value);
    if (commit == nullptr) return 0;

    const auto after = CanvasEngine::applying(*commit, *envelope, state);
    check(after.revision == 4 && after.document.elements.size() >= state.document.elements.size());
    auto projection = start;
    std::int64_t seq = 1;
    for (auto& step : CanvasEngine::commitSteps(envelope->operation, *commit)) {
        const auto told = event(std::move(step.payload), std::move(step.beforeImages), ++seq);
        check(tryEncodeJSON(told).has_value());
        check(CanvasReducer::apply(told, projection).has_value());
    }
    check(projection.elements.size() == after.document.elements.size());
    for (std::size_t i = 0; i < projection.elements.size(); ++i) {
        const auto& folded = projection.elements[i];
        const auto& made = after.document.elements[i];
        check(folded.id == made.id && folded.x == made.x && folded.isDeleted == made.isDeleted &&
              folded.groupIDs == made.groupIDs && folded.frameID == made.frameID &&
              folded.extra == made.extra);
    }
    const auto encoded = after.document.encoded();
    check(encoded && CanvasDocument::decode(*encoded).has_value());
    check(CanvasAdvice::notes(after.document, envelope->operation.targetIDs()).size() <=
          CanvasAdvice::noteLimit + 1);
    check(CanvasSVG::text(after.document, {.region = {}, .byteLimit = 20'000}).size() <= 20'000);
    return 0;
}
