#pragma once

#include <map>
#include <string>

#include "Canvas/CanvasElementProperties.hpp"
#include "Canvas/CanvasOperation.hpp"

namespace tarvo {

/// Which properties of which elements a change touches.
struct CanvasFootprint {
    /// By element id; no set in it is empty.
    std::map<std::string, CanvasElementProperties> touches;

    /// What an operation touches.
    [[nodiscard]] static CanvasFootprint of(const CanvasOperation& operation);

    void touch(const std::string& id, CanvasElementProperties properties);
    /// The touches of both.
    [[nodiscard]] CanvasFootprint merging(const CanvasFootprint& other) const;

    bool operator==(const CanvasFootprint&) const = default;
};

}  // namespace tarvo
