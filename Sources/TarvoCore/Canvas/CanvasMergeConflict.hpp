#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "Canvas/CanvasElementProperty.hpp"

namespace tarvo {

/// Why an operation cannot land on a later revision than the one it was prepared against.
struct CanvasMergeConflict {
    struct ExistenceChanged {
        std::string elementID;
        bool operator==(const ExistenceChanged&) const = default;
    };
    struct ConcurrentTextEdit {
        std::string elementID;
        bool operator==(const ConcurrentTextEdit&) const = default;
    };
    /// A frame, or an element to be grouped or framed, is gone.
    struct MembershipStale {
        std::string elementID;
        bool operator==(const MembershipStale&) const = default;
    };
    struct SameProperty {
        std::string elementID;
        CanvasElementProperty property = CanvasElementProperty::x;
        bool operator==(const SameProperty&) const = default;
    };
    struct PropertiesNotIndependent {
        std::string elementID;
        CanvasElementProperty incoming = CanvasElementProperty::x;
        CanvasElementProperty intervening = CanvasElementProperty::x;
        bool operator==(const PropertiesNotIndependent&) const = default;
    };
    /// What happened since the base is not known any more.
    struct HistoryUnavailable {
        std::int64_t base = 0;
        std::optional<std::int64_t> oldestRetained;
        bool operator==(const HistoryUnavailable&) const = default;
    };
    using Case = std::variant<ExistenceChanged, ConcurrentTextEdit, MembershipStale, SameProperty,
                              PropertiesNotIndependent, HistoryUnavailable>;

    Case value;

    /// One sentence without a full stop, for a model to read.
    [[nodiscard]] std::string description() const;
    bool operator==(const CanvasMergeConflict&) const = default;
};

}  // namespace tarvo
