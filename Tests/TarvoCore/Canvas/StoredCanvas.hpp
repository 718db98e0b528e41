#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasStore.hpp"
#include "Platform/SimulatedClock.hpp"

namespace tarvo {

inline const CanvasActor storedOwner{"owner", CanvasActorKind::human, "Owner"};

/// A store over a directory, with one canvas in it that its owner draws on.
class StoredCanvas {
  public:
    /// Options under which nothing happens in the background unless it is asked for.
    static CanvasStore::Options patient();

    explicit StoredCanvas(const std::filesystem::path& root, CanvasStore::Options options = patient());

    /// Gives the canvas its owner; once, before anything is drawn.
    void makeOwner();
    CanvasSubmission creation(const std::string& id, std::string key = {});
    CanvasSubmission movement(const std::string& id, double x);
    CanvasStore::Outcome<CanvasApplyOutcome> submit(CanvasSubmission submission) {
        return store.submit(address, std::move(submission));
    }
    /// Draws one element; its revision when that was done.
    std::optional<std::int64_t> draw(const std::string& id);

    [[nodiscard]] std::filesystem::path file(const std::string& suffix) const;
    [[nodiscard]] bool has(const std::string& id);

    SimulatedClock clock{Milliseconds{1000}};
    CanvasFileStore files;
    CanvasStore store;
    CanvasAddress address;
};

/// The revision that an outcome made; nothing unless it was applied.
std::optional<std::int64_t> revisionOf(const CanvasStore::Outcome<CanvasApplyOutcome>& outcome);

}  // namespace tarvo
