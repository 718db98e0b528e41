#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Canvas/CanvasElement.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "Canvas/State/CanvasElementLineage.hpp"
#include "Canvas/State/ProjectedComment.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// One step that takes a part of a change back.
struct CanvasUndoStep {
    /// Put the element back: in the place of the one of the lineage `expecting`, or, without, where none is.
    struct RestoreElement {
        CopyOnWrite<CanvasElement> element;
        CanvasElementLineage lineage;
        // The first case of a variant within the class: with an initialiser here it would have no default.
        std::int64_t zIndex;
        std::optional<CanvasElementLineage> expecting;
        bool operator==(const RestoreElement&) const = default;
    };
    struct RemoveElement {
        std::string elementID;
        CanvasElementLineage lineage;
        bool operator==(const RemoveElement&) const = default;
    };
    struct RestoreMetadata {
        std::optional<std::string> title;
        CanvasRole defaultRole = CanvasRole::viewer;
        bool operator==(const RestoreMetadata&) const = default;
    };
    /// Without a role the grant is taken away.
    struct RestoreGrant {
        std::string actorID;
        std::optional<CanvasRole> role;
        bool operator==(const RestoreGrant&) const = default;
    };
    struct RestoreComment {
        ProjectedComment comment;
        std::int64_t position = 0;
        bool operator==(const RestoreComment&) const = default;
    };
    struct RemoveComment {
        std::string commentID;
        bool operator==(const RemoveComment&) const = default;
    };
    struct RestoreUndoFlag {
        UUID transactionID;
        bool wasUndone = false;
        bool operator==(const RestoreUndoFlag&) const = default;
    };
    using Case = std::variant<RestoreElement, RemoveElement, RestoreMetadata, RestoreGrant, RestoreComment,
                              RemoveComment, RestoreUndoFlag>;

    Case value;

    bool operator==(const CanvasUndoStep&) const = default;
};

template <>
inline constexpr auto wire<CanvasUndoStep::RestoreElement> =
    record(required("element", &CanvasUndoStep::RestoreElement::element),
           required("lineage", &CanvasUndoStep::RestoreElement::lineage),
           required("zIndex", &CanvasUndoStep::RestoreElement::zIndex),
           absentWhenEmpty("expecting", &CanvasUndoStep::RestoreElement::expecting));
template <>
inline constexpr auto wire<CanvasUndoStep::RemoveElement> =
    record(required("elementID", &CanvasUndoStep::RemoveElement::elementID),
           required("lineage", &CanvasUndoStep::RemoveElement::lineage));
template <>
inline constexpr auto wire<CanvasUndoStep::RestoreMetadata> =
    record(absentWhenEmpty("title", &CanvasUndoStep::RestoreMetadata::title),
           required("defaultRole", &CanvasUndoStep::RestoreMetadata::defaultRole));
template <>
inline constexpr auto wire<CanvasUndoStep::RestoreGrant> =
    record(required("actorID", &CanvasUndoStep::RestoreGrant::actorID),
           absentWhenEmpty("role", &CanvasUndoStep::RestoreGrant::role));
template <>
inline constexpr auto wire<CanvasUndoStep::RestoreComment> =
    record(required("comment", &CanvasUndoStep::RestoreComment::comment),
           required("position", &CanvasUndoStep::RestoreComment::position));
template <>
inline constexpr auto wire<CanvasUndoStep::RemoveComment> =
    record(required("commentID", &CanvasUndoStep::RemoveComment::commentID));
template <>
inline constexpr auto wire<CanvasUndoStep::RestoreUndoFlag> =
    record(required("transactionID", &CanvasUndoStep::RestoreUndoFlag::transactionID),
           required("wasUndone", &CanvasUndoStep::RestoreUndoFlag::wasUndone));
template <>
inline constexpr auto wire<CanvasUndoStep::Case> =
    oneKey<CanvasUndoStep::Case>("restoreElement", "removeElement", "restoreMetadata", "restoreGrant",
                                 "restoreComment", "removeComment", "restoreUndoFlag");
template <>
inline constexpr auto wire<CanvasUndoStep> = single(&CanvasUndoStep::value);

}  // namespace tarvo
