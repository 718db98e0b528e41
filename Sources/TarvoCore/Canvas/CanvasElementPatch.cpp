#include "Canvas/CanvasElementPatch.hpp"

namespace tarvo {

CanvasElementProperties CanvasElementPatch::touchedProperties() const {
    using Property = CanvasElementProperty;
    CanvasElementProperties touched;
    const auto note = [&](const auto& value, Property property) {
        if (value) touched.insert(property);
    };
    note(x, Property::x);
    note(y, Property::y);
    note(width, Property::width);
    note(height, Property::height);
    note(angle, Property::angle);
    note(strokeColor, Property::strokeColor);
    note(backgroundColor, Property::backgroundColor);
    note(text, Property::text);
    return touched;
}

}  // namespace tarvo
