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

}  // namespace tarvo
