#pragma once

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "Canvas/CanvasApplyOutcome.hpp"
#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasRecord.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The canvases of one workspace, as one person works with them. What it changes in memory goes to the store
/// in the background. It belongs to one thread at a time.
class CanvasWorkspaceLibrary {
  public:
    static constexpr std::string_view untitledTitle = "Untitled Canvas";

    /// The person at this machine.
    [[nodiscard]] static CanvasActor defaultOperator();

    /// An empty library; the store must outlive it. Without a workspace nothing is read or written.
    CanvasWorkspaceLibrary(CanvasFileStore& store, std::optional<UUID> workspaceID,
                           CanvasActor localActor = defaultOperator());

    /// Replaces what is in memory by what is on disk, once pending writes are there. The selection stays if
    /// its canvas does, else it goes to the first.
    void load();

    [[nodiscard]] const std::vector<CanvasRecord>& records() const { return records_; }
    [[nodiscard]] const CanvasRecord* record(std::string_view id) const;
    /// Those that could not be read; they are left alone.
    [[nodiscard]] const std::vector<CanvasUnreadableScene>& unreadable() const { return unreadable_; }
    [[nodiscard]] const std::optional<UUID>& workspaceID() const { return workspaceID_; }
    [[nodiscard]] const CanvasActor& localActor() const { return localActor_; }

    [[nodiscard]] const std::optional<std::string>& selectedID() const { return selectedID_; }
    /// False when there is no such canvas.
    bool select(std::string_view id);

    struct New {
        /// A blank one becomes `untitledTitle`.
        std::string title;
        std::string viewBackgroundColorHex{CanvasRecord::defaultBackgroundColor};
        /// Of a canvas that an agent asked for.
        std::optional<AgentSurfaceProvenance> agentProvenance{};
        /// Beside the local actor's.
        std::map<std::string, CanvasRole> grants{};
        CanvasRole defaultRole = CanvasRole::viewer;
    };
    /// Makes a canvas owned by the local actor, selects it and saves it; gives its id.
    std::string create(New canvas, Milliseconds atMS);
    /// Forgets the canvas and moves its files to the trash; the selection goes to its neighbour. False when
    /// there is no such canvas.
    bool remove(std::string_view id);

    /// Changes the canvas by a function that tells whether it did, puts it in its order and saves it. False
    /// when there is no such canvas or nothing changed.
    bool change(std::string_view id, const std::function<bool(CanvasRecord&)>& by);
    /// The same by what an outcome brings; a refusal is kept as `lastRefusal`.
    bool absorb(std::string_view id, CanvasApplyOutcome outcome, Milliseconds atMS);

    /// The last operation that came to nothing, until one goes through.
    [[nodiscard]] const std::optional<CanvasApplyOutcome>& lastRefusal() const { return lastRefusal_; }

    /// The ids with a save, or a deletion, on its way.
    [[nodiscard]] std::set<std::string> pendingWrites() const;
    [[nodiscard]] std::set<std::string> pendingDeletes() const;
    /// What the last save, or the deletion, of the canvas comes to, for whoever must tell of it; nothing when
    /// none was asked for since the last `load`.
    [[nodiscard]] std::optional<CanvasWrite> lastWrite(std::string_view id) const;

  private:
    using Writes = std::map<std::string, CanvasWrite, std::less<>>;

    [[nodiscard]] std::vector<CanvasRecord>::iterator find(std::string_view id);
    void save(const CanvasRecord& canvas);
    [[nodiscard]] static std::set<std::string> unfinished(const Writes& writes);

    CanvasFileStore& store_;
    std::optional<UUID> workspaceID_;
    CanvasActor localActor_;
    std::vector<CanvasRecord> records_;
    std::vector<CanvasUnreadableScene> unreadable_;
    std::optional<std::string> selectedID_;
    std::optional<CanvasApplyOutcome> lastRefusal_;
    Writes saves_;
    Writes deletions_;
};

}  // namespace tarvo
