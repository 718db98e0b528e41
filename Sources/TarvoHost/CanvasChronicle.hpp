#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/State/CanvasProjection.hpp"
#include "TarvoHost/CanvasCatalogue.hpp"

namespace tarvo {

/// A canvas's events as they lie on the disk. Reading changes no file.
namespace CanvasChronicle {

struct Range {
    /// The first event that is wanted.
    std::int64_t fromSeq = 1;
    /// Also the logs that were put away, as far as they still are there.
    bool withArchive = false;
};
using Consumer = std::function<void(CanvasEvent&& event)>;

/// Hands over the events in order, and tells what of the files could not be read, one line each.
[[nodiscard]] std::vector<std::string> read(const std::filesystem::path& root, const CanvasOnDisk& canvas,
                                            const Range& range, const Consumer& onEvent);

}  // namespace CanvasChronicle

/// A transaction that can be undone, with what its events tell.
struct CanvasUndoableTransaction {
    UUID id;
    std::int64_t firstSeq = 0;
    std::int64_t lastSeq = 0;
    /// "create", or several kinds; empty when its events are not on the disk any more.
    std::string kind;
    CanvasActor actor;
    /// It takes an earlier one back; undoing it does that one again.
    bool isUndo = false;

    /// Whether it is the work of a person or an agent, and not itself an undo.
    [[nodiscard]] bool isOrdinary() const;

    /// Oldest first.
    [[nodiscard]] static std::vector<CanvasUndoableTransaction> of(const std::filesystem::path& root,
                                                                   const CanvasOnDisk& canvas,
                                                                   const CanvasProjection& projection);
};

template <>
inline constexpr auto wire<CanvasUndoableTransaction> =
    record(required("id", &CanvasUndoableTransaction::id),
           required("firstSeq", &CanvasUndoableTransaction::firstSeq),
           required("lastSeq", &CanvasUndoableTransaction::lastSeq),
           absentWhenEmpty("kind", &CanvasUndoableTransaction::kind),
           required("actor", &CanvasUndoableTransaction::actor),
           required("isUndo", &CanvasUndoableTransaction::isUndo));

}  // namespace tarvo
