#pragma once

#include "TarvoHost/CanvasShelf.hpp"
#include "TarvoHost/SessionPanes.hpp"

namespace tarvo {

/// The canvases as the creating tools see them, with the panes that show them: one opens with a new canvas
/// that asks for it, and goes when its canvas goes.
class CanvasPreviews final : public MCPCanvasCreating {
  public:
    /// Both must outlive it.
    CanvasPreviews(CanvasShelf& shelf, SessionPanes& panes) : shelf_(shelf), panes_(panes) {}

    std::vector<MCPTitledCandidate> canvases(const UUID& workspaceID) override {
        return shelf_.canvases(workspaceID);
    }
    Answer<std::optional<MCPCreatedSurface>> canvas(const std::string& id, const UUID& workspaceID) override {
        return shelf_.canvas(id, workspaceID);
    }
    Answer<std::optional<MCPCreatedSurface>> createCanvas(const MCPCreateCanvasRequest& request) override {
        auto made = shelf_.createCanvas(request);
        if (request.attachPreview && made && *made) panes_.openPreview(**made, request.provenance);
        return made;
    }
    Answer<MCPSurfaceCloseOutcome> deleteCanvas(const std::string& id, const UUID& scope) override {
        auto deleted = shelf_.deleteCanvas(id, scope);
        if (deleted && *deleted == MCPSurfaceCloseOutcome::closed) panes_.closePreviews(id);
        return deleted;
    }

  private:
    CanvasShelf& shelf_;
    SessionPanes& panes_;
};

}  // namespace tarvo
