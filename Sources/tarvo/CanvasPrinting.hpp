#pragma once

#include <map>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "TarvoHost/CanvasChronicle.hpp"
#include "TarvoHost/CanvasSurvey.hpp"

namespace tarvo {

/// A canvas as `tarvo canvas show` tells a program.
struct CanvasPortrait {
    CanvasSurveyListing listing;
    std::vector<CanvasElement> elements;
    std::map<std::string, CanvasRole> grants;
    CanvasRole defaultRole = CanvasRole::viewer;
    std::vector<ProjectedComment> comments;
    std::vector<CanvasFoldAnomaly> anomalies;
    std::vector<CanvasProposal> proposals;
    /// What was done and why, oldest first.
    std::vector<CanvasActivityEntry> activity;
    /// Those that can be undone, oldest first.
    std::vector<CanvasUndoableTransaction> transactions;
    std::string trouble;

    [[nodiscard]] static CanvasPortrait of(const CanvasSurvey& survey,
                                           std::vector<CanvasUndoableTransaction> transactions);
};

template <>
inline constexpr auto wire<CanvasPortrait> =
    record(required("canvas", &CanvasPortrait::listing), required("elements", &CanvasPortrait::elements),
           required("grants", &CanvasPortrait::grants), required("defaultRole", &CanvasPortrait::defaultRole),
           required("comments", &CanvasPortrait::comments), required("anomalies", &CanvasPortrait::anomalies),
           required("proposals", &CanvasPortrait::proposals), required("activity", &CanvasPortrait::activity),
           required("transactions", &CanvasPortrait::transactions),
           absentWhenEmpty("trouble", &CanvasPortrait::trouble));

namespace printing {

/// For a person; of the elements the first, or all.
void canvas(const CanvasSurvey& survey, const std::vector<CanvasUndoableTransaction>& transactions,
            bool allElements);
/// On one line.
void event(const CanvasEvent& event);

}  // namespace printing
}  // namespace tarvo
