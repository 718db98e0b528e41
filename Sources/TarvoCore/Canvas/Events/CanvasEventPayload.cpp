#include "Canvas/Events/CanvasEventPayload.hpp"

#include "Platform/Result.hpp"

namespace tarvo {

std::string_view CanvasEventPayload::kind() const {
    using Word = std::string_view;
    return std::visit(overloaded{[](const ElementsCreated&) -> Word { return "create"; },
                                 [](const ElementsMutated&) -> Word { return "mutate"; },
                                 [](const ElementsDeleted&) -> Word { return "delete"; },
                                 [](const ElementsRestored&) -> Word { return "restore"; },
                                 [](const GroupChanged&) -> Word { return "group"; },
                                 [](const FrameChanged&) -> Word { return "frame"; },
                                 [](const MetadataChanged&) -> Word { return "metadata"; },
                                 [](const CommentAdded&) -> Word { return "comment"; },
                                 [](const RoleAssigned&) -> Word { return "role"; },
                                 [](const TransactionUndone&) -> Word { return "undo"; },
                                 [](const SnapshotWritten&) -> Word { return "snapshot"; }},
                      value);
}

std::vector<std::string> CanvasEventPayload::targetIDs() const {
    using IDs = std::vector<std::string>;
    const auto idsOf = [](const auto& elements) {
        IDs ids;
        for (const auto& element : elements) ids.push_back(element->id);
        return ids;
    };
    return std::visit(overloaded{[&](const ElementsCreated& created) { return idsOf(created.elements); },
                                 [&](const ElementsMutated& mutated) { return idsOf(mutated.elements); },
                                 [](const CommentAdded& comment) { return IDs{comment.commentID}; },
                                 [](const RoleAssigned& assigned) { return IDs{assigned.actorID}; },
                                 [](const MetadataChanged&) { return IDs(); },
                                 [](const TransactionUndone&) { return IDs(); },
                                 [](const SnapshotWritten&) { return IDs(); },
                                 [](const auto& change) { return change.elementIDs; }},
                      value);
}

}  // namespace tarvo
