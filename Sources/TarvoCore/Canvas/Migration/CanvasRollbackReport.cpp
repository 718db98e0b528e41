#include "Canvas/Migration/CanvasRollbackReport.hpp"

#include <fmt/format.h>

#include "Canvas/Migration/CountOf.hpp"

namespace tarvo {

std::string CanvasRollbackReport::summary() const {
    const auto failed = failures.empty() ? "" : "; " + countOf(failures.size(), "failure");
    if (!didRollBack) {
        return failures.empty() ? "Nothing to roll back."
                                : fmt::format("The workspace was not rolled back{}.", failed);
    }
    return fmt::format(
        "Rolled back to the {}: {} written, {} created and {} refreshed{}"
        ". Event history was kept, not deleted.",
        description(engine), countOf(canvasesMaterialised, "scene"), countOf(sidecarsCreated, "sidecar"),
        sidecarsRefreshed, failed);
}

}  // namespace tarvo
