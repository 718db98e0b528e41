#pragma once

#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasSidecar.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/CanvasCollection.hpp"

namespace tarvo {

/// Canvases that are kept as event logs. Titles, makers and proposals lie in the sidecars.
class EventLogCanvases final : public CanvasCollection {
  public:
    /// Stores and clock must outlive it.
    EventLogCanvases(CanvasStore& store, CanvasFileStore& files, const UUID& workspaceID, const Clock& clock);

    [[nodiscard]] CanvasStorageEngine engine() const override { return CanvasStorageEngine::eventLog; }
    [[nodiscard]] std::vector<CanvasListing> list() override;
    [[nodiscard]] std::map<std::string, std::string> titles() override;
    [[nodiscard]] std::optional<std::string> title(const std::string& id) override;
    [[nodiscard]] std::optional<AgentSurfaceProvenance> provenance(const std::string& id) override;
    Answer<CanvasSight> read(const std::string& id) override;
    /// Without them where the scene file cannot be read.
    Answer<CanvasSight> readPicture(const std::string& id) override;
    Answer<std::string> create(CanvasMaking canvas) override;
    Answer<CanvasChange> submit(const std::string& id, CanvasSubmission submission) override;
    Answer<CanvasChange> approve(const std::string& id, const std::string& proposalID, const CanvasActor& by,
                                 CanvasGovernorDesk* governor) override;
    Answer<void> reject(const std::string& id, const std::string& proposalID) override;
    Answer<void> remove(const std::string& id) override;

  private:
    [[nodiscard]] CanvasAddress address(const std::string& id) const { return {id, workspaceID_}; }
    [[nodiscard]] CanvasSidecar sidecarOf(const std::string& token);
    [[nodiscard]] std::optional<CanvasSidecar> sidecar(const std::string& id);
    [[nodiscard]] CanvasListing listing(const CanvasSidecar& sidecar);
    /// Why a canvas can be looked at only.
    struct Hindrance {
        CanvasCondition condition = CanvasCondition::clean;
        std::string words;
        /// The same for the person, with paths; empty when the words do.
        std::string detail{};
    };
    [[nodiscard]] std::optional<Hindrance> hindrance(const CanvasLoadResult& loaded) const;
    [[nodiscard]] std::string words(const std::string& id, const CanvasStoreError& error);
    [[nodiscard]] std::string refusal(const std::string& id);
    /// Gives what to tell of the write, empty mostly; the error is the reason.
    Answer<std::string> changeSidecar(const std::string& id, const std::function<bool(CanvasSidecar&)>& by);
    [[nodiscard]] std::string named(const std::string& id);
    [[nodiscard]] std::string note(const CanvasActivityEntry& entry, const std::string& id,
                                   const std::function<void(CanvasSidecar&)>& besides);
    void recall(CanvasActivityEntry& done, const std::string& id);

    CanvasStore& store_;
    CanvasFileStore& files_;
    const UUID workspaceID_;
    const Clock& clock_;
    /// Tokens of canvases whose migration did not end. Nobody migrates while the host runs.
    std::set<std::string> unfinished_;
    /// Held alone while a canvas is made or removed, shared while one is used.
    std::shared_mutex existence_;
    /// Held while a sidecar is changed and written; taken before the next.
    std::mutex sidecarWriting_;
    /// Guards the map: what is in it is on disk.
    std::mutex sidecarMutex_;
    std::map<std::string, CanvasSidecar> sidecars_;
};

}  // namespace tarvo
