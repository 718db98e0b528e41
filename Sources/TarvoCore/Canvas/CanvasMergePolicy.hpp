#pragma once

#include <array>
#include <variant>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasElementProperty.hpp"
#include "Canvas/CanvasFootprint.hpp"
#include "Canvas/CanvasMergeConflict.hpp"
#include "Canvas/CanvasOperation.hpp"

namespace tarvo {

/// May an operation that was prepared against an older revision still land?
struct CanvasMergeDecision {
    struct AutoMerge {
        bool operator==(const AutoMerge&) const = default;
    };
    using Case = std::variant<AutoMerge, CanvasMergeConflict>;

    Case value;

    bool operator==(const CanvasMergeDecision&) const = default;
};

/// Decides property by property and element by element. Only changes known to be independent merge;
/// everything else is a conflict, which the caller must redo.
namespace CanvasMergePolicy {

/// Two properties of one element in the order of their words, so that a pair has no order.
struct PropertyPair {
    CanvasElementProperty first;
    CanvasElementProperty second;

    [[nodiscard]] static constexpr PropertyPair of(CanvasElementProperty a, CanvasElementProperty b) {
        return wireWord(a) < wireWord(b) ? PropertyPair{a, b} : PropertyPair{b, a};
    }
    auto operator<=>(const PropertyPair&) const = default;
};

/// All that may change at once without meeting: where an element is, how it is outlined, how it is filled.
inline constexpr std::array independentPairs{
    PropertyPair::of(CanvasElementProperty::x, CanvasElementProperty::strokeColor),
    PropertyPair::of(CanvasElementProperty::x, CanvasElementProperty::backgroundColor),
    PropertyPair::of(CanvasElementProperty::y, CanvasElementProperty::strokeColor),
    PropertyPair::of(CanvasElementProperty::y, CanvasElementProperty::backgroundColor),
    PropertyPair::of(CanvasElementProperty::width, CanvasElementProperty::strokeColor),
    PropertyPair::of(CanvasElementProperty::width, CanvasElementProperty::backgroundColor),
    PropertyPair::of(CanvasElementProperty::height, CanvasElementProperty::strokeColor),
    PropertyPair::of(CanvasElementProperty::height, CanvasElementProperty::backgroundColor),
    PropertyPair::of(CanvasElementProperty::angle, CanvasElementProperty::strokeColor),
    PropertyPair::of(CanvasElementProperty::angle, CanvasElementProperty::backgroundColor),
    PropertyPair::of(CanvasElementProperty::strokeColor, CanvasElementProperty::backgroundColor),
};

/// Whether both may change at once without meeting. A property never is independent of itself.
[[nodiscard]] bool areIndependent(CanvasElementProperty a, CanvasElementProperty b);

/// The first conflict by the order of element ids, so that the same one is told every time.
[[nodiscard]] CanvasMergeDecision decide(const CanvasOperation& incoming, const CanvasFootprint& against,
                                         const CanvasDocument& in);

}  // namespace CanvasMergePolicy
}  // namespace tarvo
