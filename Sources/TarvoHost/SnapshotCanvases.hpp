#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "Canvas/State/CanvasIdempotencyLedger.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/CanvasCollection.hpp"

namespace tarvo {

/// Canvases that are kept as whole scenes. Idempotency keys, and what merging must know of earlier changes,
/// last as long as the host.
class SnapshotCanvases final : public CanvasCollection {
  public:
    /// Store and clock must outlive it. With a reason why nobody knows which engine the workspace is on, a
    /// canvas that has an event log is not changed: its scene may be of no account.
    SnapshotCanvases(CanvasFileStore& store, const UUID& workspaceID, const Clock& clock,
                     std::string engineTrouble = {});

    [[nodiscard]] CanvasStorageEngine engine() const override { return CanvasStorageEngine::snapshot; }
    [[nodiscard]] std::vector<CanvasListing> list() override;
    [[nodiscard]] std::map<std::string, std::string> titles() override;
    [[nodiscard]] std::optional<std::string> title(const std::string& id) override;
    [[nodiscard]] std::optional<AgentSurfaceProvenance> provenance(const std::string& id) override;
    Answer<CanvasSight> read(const std::string& id) override;
    Answer<std::string> create(CanvasMaking canvas) override;
    Answer<CanvasChange> submit(const std::string& id, CanvasSubmission submission) override;
    Answer<CanvasChange> approve(const std::string& id, const std::string& proposalID, const CanvasActor& by,
                                 CanvasGovernorDesk* governor) override;
    Answer<void> reject(const std::string& id, const std::string& proposalID) override;
    Answer<void> remove(const std::string& id) override;

  private:
    [[nodiscard]] Result<std::string, CanvasWriteFailure> written(const std::string& id);
    [[nodiscard]] Answer<std::string> writtenOrPutBack(const CanvasRecord& before);
    [[nodiscard]] const CanvasUnreadableScene* unreadableScene(const std::string& id) const;
    [[nodiscard]] std::string absence(const std::string& id) const;
    [[nodiscard]] std::string lockedWords(const std::string& id) const;
    [[nodiscard]] std::string refusal(const std::string& id) const;

    const UUID workspaceID_;
    const Clock& clock_;
    const std::string engineTrouble_;
    /// Tokens of the canvases that are not changed.
    std::set<std::string> locked_;
    std::mutex mutex_;
    CanvasWorkspaceLibrary library_;
    std::map<std::string, CanvasIdempotencyLedger> ledgers_;
};

}  // namespace tarvo
