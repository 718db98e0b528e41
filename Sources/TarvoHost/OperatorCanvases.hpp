#pragma once

#include <string>
#include <vector>

#include "Canvas/Events/CanvasActor.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/CanvasNames.hpp"
#include "TarvoHost/CanvasShelf.hpp"
#include "TarvoHost/CanvasSurvey.hpp"
#include "TarvoHost/OperatorMessages.hpp"

namespace tarvo {

/// What a person does to the canvases of a running host. Refusals are words for them.
class OperatorCanvases {
  public:
    /// All must outlive it.
    OperatorCanvases(CanvasShelf& shelf, const AgentDirectory& directory, const Clock& clock)
        : shelf_(shelf), directory_(directory), clock_(clock) {}

    using Lines = Result<OperatorLines, std::string>;

    [[nodiscard]] std::vector<CanvasSurveyListing> list();
    [[nodiscard]] Result<std::vector<CanvasProposalListing>, std::string> proposals(
        const OperatorRequest& request);
    /// Gives an agent, or another actor that the canvas knows, a role on it.
    Lines grant(const OperatorRequest& request);
    Lines decide(const OperatorRequest& request);
    /// An agent's changes are refused, or let through again; without an agent, those of all.
    Lines pause(const OperatorRequest& request);
    /// Who is paused, one line each.
    [[nodiscard]] HostNotices pauses();

  private:
    struct Found {
        CanvasName name;
        CanvasCollection& collection;
    };
    [[nodiscard]] Result<Found, std::string> find(const OperatorRequest& request);
    [[nodiscard]] std::string nameOf(const std::string& actorID) const;

    CanvasShelf& shelf_;
    const AgentDirectory& directory_;
    const Clock& clock_;
};

}  // namespace tarvo
