#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Canvas/CanvasElement.hpp"
#include "Canvas/Events/CanvasRole.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What happened to a canvas.
struct CanvasEventPayload {
    struct ElementsCreated {
        std::vector<CopyOnWrite<CanvasElement>> elements;
        bool operator==(const ElementsCreated&) const = default;
    };
    /// The elements as they are now, whole.
    struct ElementsMutated {
        std::vector<CopyOnWrite<CanvasElement>> elements;
        bool operator==(const ElementsMutated&) const = default;
    };
    struct ElementsDeleted {
        std::vector<std::string> elementIDs;
        bool operator==(const ElementsDeleted&) const = default;
    };
    struct ElementsRestored {
        std::vector<std::string> elementIDs;
        bool operator==(const ElementsRestored&) const = default;
    };
    /// All the elements are in exactly these groups now.
    struct GroupChanged {
        std::vector<std::string> elementIDs;
        std::vector<std::string> groupIDs;
        bool operator==(const GroupChanged&) const = default;
    };
    struct FrameChanged {
        std::vector<std::string> elementIDs;
        /// Absent for elements that are in no frame now.
        std::optional<std::string> frameID;
        bool operator==(const FrameChanged&) const = default;
    };
    /// What is absent stays.
    struct MetadataChanged {
        std::optional<std::string> title;
        std::optional<CanvasRole> defaultRole;
        bool operator==(const MetadataChanged&) const = default;
    };
    struct CommentAdded {
        std::string commentID;
        std::optional<std::string> elementID;
        std::string body;
        bool operator==(const CommentAdded&) const = default;
    };
    struct RoleAssigned {
        std::string actorID;
        CanvasRole role = CanvasRole::viewer;
        bool operator==(const RoleAssigned&) const = default;
    };
    struct TransactionUndone {
        UUID transactionID;
        bool operator==(const TransactionUndone&) const = default;
    };
    /// Housekeeping: the canvas up to there is in a snapshot.
    struct SnapshotWritten {
        std::int64_t upToSeq = 0;
        bool operator==(const SnapshotWritten&) const = default;
    };
    using Case = std::variant<ElementsCreated, ElementsMutated, ElementsDeleted, ElementsRestored,
                              GroupChanged, FrameChanged, MetadataChanged, CommentAdded, RoleAssigned,
                              TransactionUndone, SnapshotWritten>;

    Case value;

    /// The short word that activity and anomalies call it by: "create", "mutate", ...
    [[nodiscard]] std::string_view kind() const;
    /// The elements, or the comment or actor, that it names.
    [[nodiscard]] std::vector<std::string> targetIDs() const;

    bool operator==(const CanvasEventPayload&) const = default;
};

template <>
inline constexpr auto wire<CanvasEventPayload::ElementsCreated> =
    record(required("elements", &CanvasEventPayload::ElementsCreated::elements));
template <>
inline constexpr auto wire<CanvasEventPayload::ElementsMutated> =
    record(required("elements", &CanvasEventPayload::ElementsMutated::elements));
template <>
inline constexpr auto wire<CanvasEventPayload::ElementsDeleted> =
    record(required("elementIDs", &CanvasEventPayload::ElementsDeleted::elementIDs));
template <>
inline constexpr auto wire<CanvasEventPayload::ElementsRestored> =
    record(required("elementIDs", &CanvasEventPayload::ElementsRestored::elementIDs));
template <>
inline constexpr auto wire<CanvasEventPayload::GroupChanged> =
    record(required("elementIDs", &CanvasEventPayload::GroupChanged::elementIDs),
           required("groupIDs", &CanvasEventPayload::GroupChanged::groupIDs));
template <>
inline constexpr auto wire<CanvasEventPayload::FrameChanged> =
    record(required("elementIDs", &CanvasEventPayload::FrameChanged::elementIDs),
           absentWhenEmpty("frameID", &CanvasEventPayload::FrameChanged::frameID));
template <>
inline constexpr auto wire<CanvasEventPayload::MetadataChanged> =
    record(absentWhenEmpty("title", &CanvasEventPayload::MetadataChanged::title),
           absentWhenEmpty("defaultRole", &CanvasEventPayload::MetadataChanged::defaultRole));
template <>
inline constexpr auto wire<CanvasEventPayload::CommentAdded> =
    record(required("commentID", &CanvasEventPayload::CommentAdded::commentID),
           absentWhenEmpty("elementID", &CanvasEventPayload::CommentAdded::elementID),
           required("body", &CanvasEventPayload::CommentAdded::body));
template <>
inline constexpr auto wire<CanvasEventPayload::RoleAssigned> =
    record(required("actorID", &CanvasEventPayload::RoleAssigned::actorID),
           required("role", &CanvasEventPayload::RoleAssigned::role));
template <>
inline constexpr auto wire<CanvasEventPayload::TransactionUndone> =
    record(required("transactionID", &CanvasEventPayload::TransactionUndone::transactionID));
template <>
inline constexpr auto wire<CanvasEventPayload::SnapshotWritten> =
    record(required("upToSeq", &CanvasEventPayload::SnapshotWritten::upToSeq));
template <>
inline constexpr auto wire<CanvasEventPayload::Case> =
    oneKey<CanvasEventPayload::Case>("elementsCreated", "elementsMutated", "elementsDeleted",
                                     "elementsRestored", "groupChanged", "frameChanged", "metadataChanged",
                                     "commentAdded", "roleAssigned", "transactionUndone", "snapshotWritten");
template <>
inline constexpr auto wire<CanvasEventPayload> = single(&CanvasEventPayload::value);

}  // namespace tarvo
