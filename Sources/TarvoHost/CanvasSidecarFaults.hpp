#pragma once

#include <map>
#include <mutex>
#include <string>

#include "Canvas/CanvasFileStore.hpp"
#include "Platform/UUID.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// Which sidecars of a workspace cannot be read, and of which a copy was kept while the host ran, for whoever
/// works with the canvases to be told. Any thread may call.
class CanvasSidecarFaults {
  public:
    /// Takes note of the canvas's sidecar when it is there and cannot be read.
    void look(const CanvasFileStore& files, const std::string& canvasID, const UUID& workspaceID);
    /// Takes note of a write of the sidecar; gives what to tell of it in a sentence, nothing mostly.
    std::string written(const std::string& canvasID, const CanvasWritten& write);
    void forget(const std::string& canvasID);

    /// What cannot be told of the canvas, and what to do about it, in sentences; empty of a canvas whose
    /// sidecar can be read.
    [[nodiscard]] std::string words(const std::string& canvasID) const;
    /// One line for each canvas that a person should see to.
    [[nodiscard]] HostNotices notices() const;

  private:
    mutable std::mutex mutex_;
    /// By the canvas's id.
    std::map<std::string, std::string> unreadable_;
    std::map<std::string, std::string> copied_;
};

}  // namespace tarvo
