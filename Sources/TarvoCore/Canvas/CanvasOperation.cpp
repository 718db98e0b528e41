#include "Canvas/CanvasOperation.hpp"

#include "Platform/Result.hpp"

namespace tarvo {
namespace {

template <class Named>
std::vector<std::string> idsOf(const std::vector<Named>& named) {
    std::vector<std::string> ids;
    ids.reserve(named.size());
    for (const auto& one : named) ids.push_back(one.id);
    return ids;
}

}  // namespace

std::string_view CanvasOperation::kind() const {
    return wire<Case>.key(value);
}

std::vector<std::string> CanvasOperation::targetIDs() const {
    using Targets = std::vector<std::string>;
    return std::visit(
        overloaded{[](const CreateElements& create) { return idsOf(create.elements); },
                   [](const UpdateElements& update) { return idsOf(update.patches); },
                   [](const MoveElements& move) { return move.ids; },
                   [](const ConnectElements& connect) {
                       return Targets{connect.arrowID, connect.from, connect.to};
                   },
                   [](const LockElements& lock) { return lock.ids; },
                   [](const DeleteElements& deletion) { return deletion.ids; },
                   [](const RestoreElements& restore) { return restore.ids; },
                   [](const GroupElements& group) { return group.ids; },
                   [](const FrameElements& frame) { return frame.ids; },
                   [](const AssignRole& assign) { return Targets{assign.actorID}; },
                   [](const AddComment& add) { return Targets{add.elementID.value_or(add.commentID)}; }},
        value);
}

std::size_t CanvasOperation::targetCount() const {
    return std::visit(overloaded{[](const CreateElements& create) { return create.elements.size(); },
                                 [](const UpdateElements& update) { return update.patches.size(); },
                                 [](const MoveElements& move) { return move.ids.size(); },
                                 [](const ConnectElements&) { return std::size_t{3}; },
                                 [](const LockElements& lock) { return lock.ids.size(); },
                                 [](const DeleteElements& deletion) { return deletion.ids.size(); },
                                 [](const RestoreElements& restore) { return restore.ids.size(); },
                                 [](const GroupElements& group) { return group.ids.size(); },
                                 [](const FrameElements& frame) { return frame.ids.size(); },
                                 [](const AssignRole&) { return std::size_t{1}; },
                                 [](const AddComment&) { return std::size_t{1}; }},
                      value);
}

}  // namespace tarvo
