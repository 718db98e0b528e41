#pragma once

#include <string>
#include <utility>
#include <vector>

#include "Canvas/CanvasEngine.hpp"

/// Small scenes and the envelopes that change them.
namespace tarvo::scenes {

inline const CanvasActor owner{"o", CanvasActorKind::human, "Olga"};
inline const CanvasActor agent{"a", CanvasActorKind::agent, "Ada"};
inline const CanvasActor commenter{"c", CanvasActorKind::agent, "Cato"};
inline const CanvasActor stranger{"s", CanvasActorKind::human, "Sam"};

inline CanvasElement element(std::string id, std::string type = "rectangle", double x = 0, double y = 0,
                             double width = 100, double height = 50) {
    CanvasElement made;
    made.id = std::move(id);
    made.type = std::move(type);
    made.x = x;
    made.y = y;
    made.width = width;
    made.height = height;
    return made;
}

/// A canvas at revision 7 on which Olga owns, Ada edits and Cato comments; nothing before is known.
inline CanvasState state(const std::vector<CanvasElement>& elements) {
    CanvasState made;
    for (const auto& one : elements) made.document.elements.push_back(one);
    made.revision = 7;
    made.grants.edit() = {
        {owner.id, CanvasRole::owner}, {agent.id, CanvasRole::editor}, {commenter.id, CanvasRole::commenter}};
    return made;
}

inline CanvasOperationEnvelope envelope(CanvasOperation::Case operation, std::int64_t expectedRevision = 7,
                                        const CanvasActor& actor = agent) {
    CanvasOperationEnvelope made;
    made.operation = {std::move(operation)};
    made.actor = actor;
    made.expectedRevision = expectedRevision;
    made.reason = "why";
    made.timestampMS = {1'000};
    return made;
}

inline CanvasDecision decide(const CanvasState& on, const CanvasOperationEnvelope& what,
                             CanvasExecutionGovernor* governor = nullptr) {
    return CanvasEngine::decide(what, on, CanvasExecutionScope::unbound(), governor);
}

/// The refusal, or one that no test expects.
inline CanvasOperationRejection refusal(const CanvasDecision& decision) {
    const auto* rejected = std::get_if<CanvasApplyOutcome::Rejected>(&decision.value);
    return rejected != nullptr
               ? rejected->rejection
               : CanvasOperationRejection{CanvasOperationRejection::UnencodableOperation{"none"}};
}

}  // namespace tarvo::scenes
