#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Canvas/CanvasElement.hpp"
#include "Canvas/CanvasElementPatch.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "JSON/JSONForms.hpp"

namespace tarvo {

/// What an actor asks to be done to a canvas.
struct CanvasOperation {
    struct CreateElements {
        std::vector<CanvasElement> elements;
        bool operator==(const CreateElements&) const = default;
    };
    struct UpdateElements {
        std::vector<CanvasElementPatch> patches;
        bool operator==(const UpdateElements&) const = default;
    };
    struct MoveElements {
        std::vector<std::string> ids;
        double dx = 0;
        double dy = 0;
        bool operator==(const MoveElements&) const = default;
    };
    struct ConnectElements {
        std::string arrowID;
        std::string from;
        std::string to;
        bool operator==(const ConnectElements&) const = default;
    };
    struct LockElements {
        std::vector<std::string> ids;
        bool locked = false;
        bool operator==(const LockElements&) const = default;
    };
    struct DeleteElements {
        std::vector<std::string> ids;
        bool operator==(const DeleteElements&) const = default;
    };
    struct RestoreElements {
        std::vector<std::string> ids;
        bool operator==(const RestoreElements&) const = default;
    };
    struct GroupElements {
        std::vector<std::string> ids;
        std::string groupID;
        bool operator==(const GroupElements&) const = default;
    };
    struct FrameElements {
        std::vector<std::string> ids;
        /// Absent to take the elements out of their frames.
        std::optional<std::string> frameID;
        bool operator==(const FrameElements&) const = default;
    };
    struct AssignRole {
        std::string actorID;
        CanvasRole role = CanvasRole::viewer;
        bool operator==(const AssignRole&) const = default;
    };
    struct AddComment {
        std::string commentID;
        /// Absent for a comment on the canvas as a whole.
        std::optional<std::string> elementID;
        std::string body;
        bool operator==(const AddComment&) const = default;
    };
    using Case =
        std::variant<CreateElements, UpdateElements, MoveElements, ConnectElements, LockElements,
                     DeleteElements, RestoreElements, GroupElements, FrameElements, AssignRole, AddComment>;

    Case value;

    /// Characters at most in the id of a group or frame.
    static constexpr std::size_t organisationIdentifierLimit = 128;
    static constexpr std::size_t commentBodyCharacterLimit = 2000;

    /// The word for the case, which is its key on the wire too.
    [[nodiscard]] std::string_view kind() const;
    /// What the operation names: the elements; for a role the actor; for a comment on the whole canvas the
    /// comment. Never empty unless the operation does nothing.
    [[nodiscard]] std::vector<std::string> targetIDs() const;
    /// How many those are.
    [[nodiscard]] std::size_t targetCount() const;

    bool operator==(const CanvasOperation&) const = default;
};

template <>
inline constexpr auto wire<CanvasOperation::CreateElements> =
    single(&CanvasOperation::CreateElements::elements);
template <>
inline constexpr auto wire<CanvasOperation::UpdateElements> =
    single(&CanvasOperation::UpdateElements::patches);
template <>
inline constexpr auto wire<CanvasOperation::MoveElements> = record(
    required("ids", &CanvasOperation::MoveElements::ids), required("dx", &CanvasOperation::MoveElements::dx),
    required("dy", &CanvasOperation::MoveElements::dy));
template <>
inline constexpr auto wire<CanvasOperation::ConnectElements> =
    record(required("arrowID", &CanvasOperation::ConnectElements::arrowID),
           required("from", &CanvasOperation::ConnectElements::from),
           required("to", &CanvasOperation::ConnectElements::to));
template <>
inline constexpr auto wire<CanvasOperation::LockElements> =
    record(required("ids", &CanvasOperation::LockElements::ids),
           required("locked", &CanvasOperation::LockElements::locked));
template <>
inline constexpr auto wire<CanvasOperation::DeleteElements> =
    record(required("ids", &CanvasOperation::DeleteElements::ids));
template <>
inline constexpr auto wire<CanvasOperation::RestoreElements> =
    record(required("ids", &CanvasOperation::RestoreElements::ids));
template <>
inline constexpr auto wire<CanvasOperation::GroupElements> =
    record(required("ids", &CanvasOperation::GroupElements::ids),
           required("groupID", &CanvasOperation::GroupElements::groupID));
template <>
inline constexpr auto wire<CanvasOperation::FrameElements> =
    record(required("ids", &CanvasOperation::FrameElements::ids),
           absentWhenEmpty("frameID", &CanvasOperation::FrameElements::frameID));
template <>
inline constexpr auto wire<CanvasOperation::AssignRole> =
    record(required("actorID", &CanvasOperation::AssignRole::actorID),
           required("role", &CanvasOperation::AssignRole::role));
template <>
inline constexpr auto wire<CanvasOperation::AddComment> =
    record(required("commentID", &CanvasOperation::AddComment::commentID),
           absentWhenEmpty("elementID", &CanvasOperation::AddComment::elementID),
           required("body", &CanvasOperation::AddComment::body));
template <>
inline constexpr auto wire<CanvasOperation::Case> = oneKey<CanvasOperation::Case>(
    "createElements", "updateElements", "moveElements", "connectElements", "lockElements", "deleteElements",
    "restoreElements", "groupElements", "frameElements", "assignRole", "addComment");
template <>
inline constexpr auto wire<CanvasOperation> = single(&CanvasOperation::value);

}  // namespace tarvo
