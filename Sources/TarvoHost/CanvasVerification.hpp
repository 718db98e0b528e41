#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Canvas/Events/CanvasEventLogReader.hpp"
#include "JSON/JSONCodec.hpp"
#include "TarvoHost/CanvasCatalogue.hpp"

namespace tarvo {

enum class CanvasFindingKind {
    sound,
    /// Worth knowing; nothing is lost and nothing need be done.
    note,
    /// Nothing is damaged, but something is lost from sight unless a person looks.
    attention,
    damage
};
template <>
inline constexpr auto wire<CanvasFindingKind> =
    words<CanvasFindingKind>({{CanvasFindingKind::sound, "sound"},
                              {CanvasFindingKind::note, "note"},
                              {CanvasFindingKind::attention, "attention"},
                              {CanvasFindingKind::damage, "damage"}});

/// What a look at all files of a canvas found. Looking changes none of them.
struct CanvasVerification {
    struct Finding {
        CanvasFindingKind kind = CanvasFindingKind::sound;
        /// To the workspace's directory.
        std::string file;
        /// For a person, without a full stop.
        std::string words;
    };

    std::string id;
    std::string title;
    UUID workspaceID;
    std::string workspaceName;
    bool isClean = true;
    std::vector<Finding> findings;
    /// What to do, or that there is nothing to do, in a sentence.
    std::string verdict;

    [[nodiscard]] static CanvasVerification of(const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas);
};

template <>
inline constexpr auto wire<CanvasVerification::Finding> =
    record(required("kind", &CanvasVerification::Finding::kind),
           required("file", &CanvasVerification::Finding::file),
           required("words", &CanvasVerification::Finding::words));
template <>
inline constexpr auto wire<CanvasVerification> = record(
    required("id", &CanvasVerification::id), required("title", &CanvasVerification::title),
    required("workspaceID", &CanvasVerification::workspaceID),
    required("workspaceName", &CanvasVerification::workspaceName),
    required("isClean", &CanvasVerification::isClean), required("findings", &CanvasVerification::findings),
    required("verdict", &CanvasVerification::verdict));

/// What a recovery would cut off a log that stopped.
struct CanvasLogCut {
    std::filesystem::path log;
    std::uint64_t fromByteOffset = 0;
    std::uint64_t byteCount = 0;
    /// Lines that begin behind the offset; a last one without end counts too.
    std::uint64_t lineCount = 0;

    /// "2 lines, 512 bytes, from byte 4096 on"
    [[nodiscard]] std::string description() const;

    /// Nothing when the log cannot be read.
    [[nodiscard]] static std::optional<CanvasLogCut> of(const std::filesystem::path& log,
                                                        const CanvasEventLogStop& stop);
};

}  // namespace tarvo
