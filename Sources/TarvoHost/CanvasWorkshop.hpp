#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "TarvoHost/CanvasCatalogue.hpp"

namespace tarvo {

/// What a person does to canvases while no host runs. The host's lock must be held as long as it lives. Its
/// errors are sentences for a person.
class CanvasWorkshop {
  public:
    template <class T>
    using Outcome = Result<T, std::string>;

    /// The clock must outlive it.
    CanvasWorkshop(const HostPaths& paths, const Clock& clock);

    /// Moves what stops the canvas's log into a quarantine file. The scene file stays as it is until the host
    /// next opens the canvas: it may show more than is left.
    Outcome<CanvasEventLogQuarantine> recover(const CanvasOnDisk& canvas);

    struct Undone {
        std::int64_t revision = 0;
        /// The undo's own, by which it can be undone in turn.
        UUID transactionID;
        /// Why the scene file does not show it yet; empty when it does.
        std::string sceneTrouble;
        /// Of what else a person should see to since; a line each, without a full stop.
        std::vector<std::string> notices;
    };
    /// As the person at this machine.
    Outcome<Undone> undo(const CanvasOnDisk& canvas, const UUID& transactionID);

  private:
    [[nodiscard]] std::optional<std::string> refusalWords(const CanvasOnDisk& canvas) const;
    [[nodiscard]] std::string derive(const CanvasOnDisk& canvas);
    [[nodiscard]] std::vector<std::string> notices() const;

    CanvasFileStore files_;
    CanvasStore store_;
};

}  // namespace tarvo
