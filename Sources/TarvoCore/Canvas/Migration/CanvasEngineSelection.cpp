#include "Canvas/Migration/CanvasEngineSelection.hpp"

#include "Platform/Result.hpp"

namespace tarvo {
namespace {

CanvasEngineSelection fallenBack(CanvasEngineFallback fallback) {
    auto selection = CanvasEngineSelection::initial();
    selection.changedAtMS = fallback.atMS;
    selection.lastFallback = std::move(fallback);
    return selection;
}

}  // namespace

CanvasEngineSelection CanvasEngineSelectionLoad::resolved(Milliseconds atMS) const {
    using Cause = CanvasEngineFallback::Cause;
    return std::visit(overloaded{[](const CanvasEngineSelection& present) { return present; },
                                 [](const Absent&) { return CanvasEngineSelection::initial(); },
                                 [&](const Unreadable&) {
                                     return fallenBack({Cause::selectionFileUnreadable, std::nullopt,
                                                        refusal().value_or(""), atMS});
                                 },
                                 [&](const FutureSchema&) {
                                     return fallenBack({Cause::selectionFileFromFutureBuild, std::nullopt,
                                                        refusal().value_or(""), atMS});
                                 }},
                      value);
}

std::optional<std::string> CanvasEngineSelectionLoad::refusal() const {
    using Refusal = std::optional<std::string>;
    return std::visit(
        overloaded{[](const CanvasEngineSelection&) -> Refusal { return std::nullopt; },
                   [](const Absent&) -> Refusal { return std::nullopt; },
                   [](const Unreadable& file) -> Refusal { return file.path + " is no engine selection"; },
                   [](const FutureSchema& file) -> Refusal {
                       return file.path + " is of version " + std::to_string(file.found) +
                              "; this build understands " + std::to_string(file.supported);
                   }},
        value);
}

}  // namespace tarvo
