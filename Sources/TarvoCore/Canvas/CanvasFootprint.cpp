#include "Canvas/CanvasFootprint.hpp"

namespace tarvo {

void CanvasFootprint::touch(const std::string& id, const std::set<CanvasElementProperty>& properties) {
    if (!properties.empty()) touches[id].insert(properties.begin(), properties.end());
}

CanvasFootprint CanvasFootprint::merging(const CanvasFootprint& other) const {
    auto merged = *this;
    for (const auto& [id, properties] : other.touches) merged.touch(id, properties);
    return merged;
}

}  // namespace tarvo
