#pragma once

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// What can change about an element, as far as two changes can meet in it.
enum class CanvasElementProperty {
    x,
    y,
    width,
    height,
    angle,
    strokeColor,
    backgroundColor,
    text,
    locked,
    groupIDs,
    frameID,
    bindings,
    existence,
};

template <>
inline constexpr auto wire<CanvasElementProperty> =
    words<CanvasElementProperty>({{CanvasElementProperty::x, "x"},
                                  {CanvasElementProperty::y, "y"},
                                  {CanvasElementProperty::width, "width"},
                                  {CanvasElementProperty::height, "height"},
                                  {CanvasElementProperty::angle, "angle"},
                                  {CanvasElementProperty::strokeColor, "strokeColor"},
                                  {CanvasElementProperty::backgroundColor, "backgroundColor"},
                                  {CanvasElementProperty::text, "text"},
                                  {CanvasElementProperty::locked, "locked"},
                                  {CanvasElementProperty::groupIDs, "groupIDs"},
                                  {CanvasElementProperty::frameID, "frameID"},
                                  {CanvasElementProperty::bindings, "bindings"},
                                  {CanvasElementProperty::existence, "existence"}});

}  // namespace tarvo
