#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Canvas/Events/CanvasEventLine.hpp"
#include "Canvas/Events/CanvasEventLog.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// What opening a log found.
struct CanvasEventLogOpen {
    /// Nothing for a log without events whose past is not known.
    std::optional<std::int64_t> lastSeq;
    bool didRepairTrailingTear = false;
    std::uint64_t discardedBytes = 0;
    std::uint64_t byteLength = 0;
    /// The last line does not decode: nothing is appended before `recover`.
    bool requiresRecovery = false;

    bool operator==(const CanvasEventLogOpen&) const = default;
};

struct CanvasEventLogPosition {
    std::int64_t lastSeq = 0;
    std::uint64_t byteLength = 0;

    bool operator==(const CanvasEventLogPosition&) const = default;
};

/// What a recovery moved out of a log.
struct CanvasEventLogQuarantine {
    /// Absent when there was no tail to move.
    std::optional<std::filesystem::path> url;
    std::uint64_t byteCount = 0;
    std::optional<std::int64_t> lastSeqKept;

    bool operator==(const CanvasEventLogQuarantine&) const = default;
};

/// The one owner of the open logs below a root.
///
/// Opening probes a log's tail and never reads the rest. A batch goes out in one write; nothing is synced,
/// and no lock is taken: one process writes below a root. Any thread may call; calls on different canvases do
/// not wait for each other's files.
class CanvasEventWriter {
  public:
    template <class T>
    using Outcome = Result<T, CanvasEventLogError>;

    struct Options {
        /// Bytes that are read at a time in search of the last line; at least 1.
        std::size_t tailProbeByteCount = 0x10000;
        /// A longer last line counts as one that does not decode; at least 1. Appends are not held to it.
        std::size_t maxLineByteCount = CanvasEventLog::defaultMaxLineByteCount;
    };
    explicit CanvasEventWriter(std::filesystem::path root);
    CanvasEventWriter(std::filesystem::path root, Options options);
    ~CanvasEventWriter();

    /// The current log; nothing when the id makes no file name.
    [[nodiscard]] std::optional<std::filesystem::path> url(std::string_view canvasID,
                                                           const UUID& workspaceID) const;

    /// Opens the log, making it when it is missing and cutting off what a torn write left behind its last
    /// newline. A log without events goes on behind `continuingFromSeq`. One that is open is only reported.
    Outcome<CanvasEventLogOpen> open(std::string_view canvasID, const UUID& workspaceID,
                                     std::optional<std::int64_t> continuingFromSeq);
    /// Appends the lines, all or none: their sequence numbers must go on from the log's last.
    Outcome<CanvasEventLogPosition> append(const std::vector<CanvasEventLine>& lines,
                                           std::string_view canvasID, const UUID& workspaceID);
    Outcome<CanvasEventLogPosition> append(const CanvasEventLine& line, std::string_view canvasID,
                                           const UUID& workspaceID);
    /// Copies the tail into a quarantine file, cuts it off the log and opens the log again.
    Outcome<CanvasEventLogQuarantine> recover(const CanvasEventLogRecovery& recovery,
                                              std::string_view canvasID, const UUID& workspaceID);
    void close(std::string_view canvasID, const UUID& workspaceID);
    void closeAll();

  private:
    struct OpenLog;
    using Key = std::pair<UUID, std::string>;

    /// A null pointer when the id makes no file name.
    OpenLog* log(std::string_view canvasID, const UUID& workspaceID);
    Outcome<CanvasEventLogPosition> appendAll(std::span<const CanvasEventLine> lines,
                                              std::string_view canvasID, const UUID& workspaceID);

    const std::filesystem::path root_;
    const Options options_;
    std::mutex mutex_;
    std::map<Key, std::unique_ptr<OpenLog>> logs_;
};

}  // namespace tarvo
