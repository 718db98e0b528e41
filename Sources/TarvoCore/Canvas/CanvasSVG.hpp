#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "Canvas/CanvasDocument.hpp"
#include "Canvas/CanvasRect.hpp"

namespace tarvo {

/// A drawing as an SVG document (Scalable Vector Graphics 1.1, W3C), for who cannot render the scene itself:
/// shapes, lines, texts and frames as they are, without the hand-drawn look; of images the place only.
///
/// What stands in a scene is not trusted: texts are escaped, colours and numbers are checked, and nothing in
/// the document runs or is fetched.
namespace CanvasSVG {

/// A smaller byte limit counts as this; the frame of a document fits in it.
inline constexpr std::size_t minByteLimit = 1000;

struct Options {
    /// What is shown; absent for all there is, with a margin.
    std::optional<CanvasRect> region{};
    /// Elements that would take the document beyond it are left out, and a comment in it tells how many.
    std::size_t byteLimit = 262'144;
};

[[nodiscard]] std::string text(const CanvasDocument& scene, const Options& options);

}  // namespace CanvasSVG
}  // namespace tarvo
