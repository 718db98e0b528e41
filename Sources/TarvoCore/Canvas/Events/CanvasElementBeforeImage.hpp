#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "Canvas/CanvasElement.hpp"

namespace tarvo {

/// An element as it was before an event.
struct CanvasElementBeforeImage {
    std::string elementID;
    /// Absent for an element that the event brings.
    std::optional<CopyOnWrite<CanvasElement>> element;
    /// Its position among all elements, back to front.
    std::optional<std::int64_t> zIndex;

    [[nodiscard]] static CanvasElementBeforeImage capturing(CopyOnWrite<CanvasElement> element,
                                                            std::size_t at) {
        auto id = element->id;
        return {std::move(id), std::move(element), static_cast<std::int64_t>(at)};
    }
    [[nodiscard]] static CanvasElementBeforeImage ofAbsent(std::string elementID) {
        return {std::move(elementID), std::nullopt, std::nullopt};
    }

    bool operator==(const CanvasElementBeforeImage&) const = default;
};

template <>
inline constexpr auto wire<CanvasElementBeforeImage> =
    record(required("elementID", &CanvasElementBeforeImage::elementID),
           absentWhenEmpty("element", &CanvasElementBeforeImage::element),
           absentWhenEmpty("zIndex", &CanvasElementBeforeImage::zIndex));

}  // namespace tarvo
