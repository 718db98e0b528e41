#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Canvas/State/CanvasElementLineage.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// An event that did not fit what the canvas was by then, told apart from what is wrong with a log.
struct CanvasFoldAnomaly {
    struct ElementIDReused {
        std::string elementID;
        CanvasElementLineage previous;
        CanvasElementLineage replacement;
        // The first case of a variant within the class: with initialisers here it would have no default.
        bool previousWasDeleted;
        std::int64_t atSeq;
        bool operator==(const ElementIDReused&) const = default;
    };
    struct UnknownElement {
        std::string elementID;
        std::string operation;
        std::int64_t atSeq = 0;
        bool operator==(const UnknownElement&) const = default;
    };
    struct MissingBeforeImage {
        std::string elementID;
        std::string operation;
        std::int64_t atSeq = 0;
        bool operator==(const MissingBeforeImage&) const = default;
    };
    struct LineageConflict {
        std::string elementID;
        CanvasElementLineage expected;
        std::optional<CanvasElementLineage> found;
        std::int64_t atSeq = 0;
        bool operator==(const LineageConflict&) const = default;
    };
    struct TransactionNotRetained {
        UUID transactionID;
        std::int64_t atSeq = 0;
        bool operator==(const TransactionNotRetained&) const = default;
    };
    struct TransactionAlreadyUndone {
        UUID transactionID;
        std::int64_t atSeq = 0;
        bool operator==(const TransactionAlreadyUndone&) const = default;
    };
    struct SelfReferentialUndo {
        UUID transactionID;
        std::int64_t atSeq = 0;
        bool operator==(const SelfReferentialUndo&) const = default;
    };
    struct CommentIDReused {
        std::string commentID;
        std::int64_t atSeq = 0;
        bool operator==(const CommentIDReused&) const = default;
    };
    struct SnapshotAheadOfLog {
        std::int64_t upToSeq = 0;
        std::int64_t atSeq = 0;
        bool operator==(const SnapshotAheadOfLog&) const = default;
    };
    using Case = std::variant<ElementIDReused, UnknownElement, MissingBeforeImage, LineageConflict,
                              TransactionNotRetained, TransactionAlreadyUndone, SelfReferentialUndo,
                              CommentIDReused, SnapshotAheadOfLog>;

    Case value;

    bool operator==(const CanvasFoldAnomaly&) const = default;
};

template <>
inline constexpr auto wire<CanvasFoldAnomaly::ElementIDReused> =
    record(required("elementID", &CanvasFoldAnomaly::ElementIDReused::elementID),
           required("previous", &CanvasFoldAnomaly::ElementIDReused::previous),
           required("replacement", &CanvasFoldAnomaly::ElementIDReused::replacement),
           required("previousWasDeleted", &CanvasFoldAnomaly::ElementIDReused::previousWasDeleted),
           required("atSeq", &CanvasFoldAnomaly::ElementIDReused::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::UnknownElement> =
    record(required("elementID", &CanvasFoldAnomaly::UnknownElement::elementID),
           required("operation", &CanvasFoldAnomaly::UnknownElement::operation),
           required("atSeq", &CanvasFoldAnomaly::UnknownElement::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::MissingBeforeImage> =
    record(required("elementID", &CanvasFoldAnomaly::MissingBeforeImage::elementID),
           required("operation", &CanvasFoldAnomaly::MissingBeforeImage::operation),
           required("atSeq", &CanvasFoldAnomaly::MissingBeforeImage::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::LineageConflict> =
    record(required("elementID", &CanvasFoldAnomaly::LineageConflict::elementID),
           required("expected", &CanvasFoldAnomaly::LineageConflict::expected),
           absentWhenEmpty("found", &CanvasFoldAnomaly::LineageConflict::found),
           required("atSeq", &CanvasFoldAnomaly::LineageConflict::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::TransactionNotRetained> =
    record(required("transactionID", &CanvasFoldAnomaly::TransactionNotRetained::transactionID),
           required("atSeq", &CanvasFoldAnomaly::TransactionNotRetained::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::TransactionAlreadyUndone> =
    record(required("transactionID", &CanvasFoldAnomaly::TransactionAlreadyUndone::transactionID),
           required("atSeq", &CanvasFoldAnomaly::TransactionAlreadyUndone::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::SelfReferentialUndo> =
    record(required("transactionID", &CanvasFoldAnomaly::SelfReferentialUndo::transactionID),
           required("atSeq", &CanvasFoldAnomaly::SelfReferentialUndo::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::CommentIDReused> =
    record(required("commentID", &CanvasFoldAnomaly::CommentIDReused::commentID),
           required("atSeq", &CanvasFoldAnomaly::CommentIDReused::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::SnapshotAheadOfLog> =
    record(required("upToSeq", &CanvasFoldAnomaly::SnapshotAheadOfLog::upToSeq),
           required("atSeq", &CanvasFoldAnomaly::SnapshotAheadOfLog::atSeq));
template <>
inline constexpr auto wire<CanvasFoldAnomaly::Case> = oneKey<CanvasFoldAnomaly::Case>(
    "elementIDReused", "unknownElement", "missingBeforeImage", "lineageConflict", "transactionNotRetained",
    "transactionAlreadyUndone", "selfReferentialUndo", "commentIDReused", "snapshotAheadOfLog");
template <>
inline constexpr auto wire<CanvasFoldAnomaly> = single(&CanvasFoldAnomaly::value);

}  // namespace tarvo
