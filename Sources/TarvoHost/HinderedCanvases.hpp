#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "TarvoHost/CanvasCollection.hpp"

namespace tarvo {

/// The canvases of a workspace in which nothing may be changed for now, whichever engine keeps them: they can
/// be looked at, and everything else is refused with the reason.
class HinderedCanvases final : public CanvasCollection {
  public:
    /// `why` is a sentence without a capital.
    HinderedCanvases(std::unique_ptr<CanvasCollection> kept, CanvasCondition condition, std::string why)
        : kept_(std::move(kept)), condition_(condition), why_(std::move(why)) {}

    [[nodiscard]] CanvasStorageEngine engine() const override { return kept_->engine(); }
    [[nodiscard]] std::vector<CanvasListing> list() override;
    [[nodiscard]] std::map<std::string, std::string> titles() override { return kept_->titles(); }
    [[nodiscard]] std::optional<std::string> title(const std::string& id) override {
        return kept_->title(id);
    }
    [[nodiscard]] std::optional<AgentSurfaceProvenance> provenance(const std::string& id) override {
        return kept_->provenance(id);
    }
    Answer<CanvasSight> read(const std::string& id) override;
    Answer<CanvasSight> readPicture(const std::string& id) override;
    Answer<std::string> create(CanvasMaking canvas) override;
    Answer<CanvasChange> submit(const std::string& id, CanvasSubmission submission) override;
    Answer<CanvasChange> approve(const std::string& id, const std::string& proposalID, const CanvasActor& by,
                                 CanvasGovernorDesk* governor) override;
    Answer<void> reject(const std::string& id, const std::string& proposalID) override;
    Answer<void> remove(const std::string& id) override;
    [[nodiscard]] HostNotices notices() const override { return kept_->notices(); }

  private:
    [[nodiscard]] Answer<CanvasSight> hindered(Answer<CanvasSight> sight) const;
    [[nodiscard]] std::string refusal(const std::string& of) const;

    const std::unique_ptr<CanvasCollection> kept_;
    const CanvasCondition condition_;
    const std::string why_;
};

}  // namespace tarvo
