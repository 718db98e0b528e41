#pragma once

#include <optional>
#include <string>

#include "Canvas/CanvasElementProperties.hpp"
#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// New values for some properties of one element; what is absent stays.
struct CanvasElementPatch {
    std::string id;
    std::optional<double> x;
    std::optional<double> y;
    std::optional<double> width;
    std::optional<double> height;
    std::optional<double> angle;
    std::optional<std::string> strokeColor;
    std::optional<std::string> backgroundColor;
    std::optional<std::string> text;

    [[nodiscard]] CanvasElementProperties touchedProperties() const;

    bool operator==(const CanvasElementPatch&) const = default;
};

template <>
inline constexpr auto wire<CanvasElementPatch> =
    record(required("id", &CanvasElementPatch::id), absentWhenEmpty("x", &CanvasElementPatch::x),
           absentWhenEmpty("y", &CanvasElementPatch::y), absentWhenEmpty("width", &CanvasElementPatch::width),
           absentWhenEmpty("height", &CanvasElementPatch::height),
           absentWhenEmpty("angle", &CanvasElementPatch::angle),
           absentWhenEmpty("strokeColor", &CanvasElementPatch::strokeColor),
           absentWhenEmpty("backgroundColor", &CanvasElementPatch::backgroundColor),
           absentWhenEmpty("text", &CanvasElementPatch::text));

}  // namespace tarvo
