#include "Canvas/CanvasHistory.hpp"

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <utility>

#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/State/CanvasReducer.hpp"
#include "Canvas/State/CanvasSnapshot.hpp"
#include "Platform/Files.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxSnapshotBytes = std::size_t{1} << 30;

/// All that is asked of the line before the log.
struct NamedEvent {
    CanvasEventID id;
};

}  // namespace

template <>
inline constexpr auto wire<NamedEvent> = record(required("id", &NamedEvent::id));

namespace {

/// The id of the event in the file's last line; nothing when that cannot be told.
std::optional<CanvasEventID> lastEventID(const std::filesystem::path& file) {
    constexpr std::streamoff probed = 0x10000;
    std::ifstream stream(file, std::ios::binary | std::ios::ate);
    const auto size = static_cast<std::streamoff>(stream.tellg());
    if (size <= 0) return std::nullopt;
    std::string tail(static_cast<std::size_t>(std::min(size, probed)), '\0');
    stream.seekg(size - static_cast<std::streamoff>(tail.size()));
    if (!stream.read(tail.data(), static_cast<std::streamsize>(tail.size())) || tail.back() != '\n')
        return std::nullopt;
    tail.pop_back();
    const auto newline = tail.rfind('\n');
    if (newline == std::string::npos && size > probed) return std::nullopt;
    const auto line = decodeJSON<NamedEvent>(tail.substr(newline == std::string::npos ? 0 : newline + 1));
    return line ? std::optional(line->id) : std::nullopt;
}

/// Reads one canvas.
class HistoryReading {
  public:
    HistoryReading(const CanvasEventLogReader& reader, const std::string& canvasID, const UUID& workspaceID,
                   const CanvasHistory::Consumer& onEvent)
        : reader_(reader), canvasID_(canvasID), workspaceID_(workspaceID), onEvent_(onEvent) {}

    Result<CanvasHistory, CanvasStoreError> read() {
        readSnapshot();
        auto first = firstSeqOfLog();
        if (!first) return failure(CanvasStoreError{first.error()});
        // Without a log, rotated ones tell whether it is new or lost its snapshot.
        if (!*first || **first > nextSeq()) {
            if (auto bridged = readArchive(); !bridged) return failure(bridged.error());
        }
        if (*first && **first > nextSeq())
            return failure(CanvasStoreError{CanvasStoreError::HistoryGap{nextSeq() - 1, **first}});
        // Opened empty, the canvas would begin again over the drawing that the snapshot tells.
        if (!*first && nextSeq() == 1 && unusableSnapshot_)
            return failure(CanvasStoreError{CanvasStoreError::UnusableSnapshot{*unusableSnapshot_}});
        history_.firstSeqInCurrentLog = first->value_or(nextSeq());

        const auto known = nextSeq() - 1;
        auto outcome =
            reader_.replay(canvasID_, workspaceID_, before(history_.firstSeqInCurrentLog), folding());
        if (refusal_) return failure(CanvasStoreError{*refusal_});
        if (!outcome) return failure(CanvasStoreError{outcome.error()});
        history_.outcome = *std::move(outcome);
        if (!history_.head) history_.head = headInArchive();
        const auto last = history_.outcome.lastVerifiedSeq();
        history_.isLogBehindSnapshot = *first && history_.outcome.isOpenable() && last.value_or(0) < known;
        return std::move(history_);
    }

  private:
    static std::optional<std::int64_t> before(std::int64_t seq) {
        return seq > 1 ? std::optional(seq - 1) : std::nullopt;
    }
    [[nodiscard]] std::int64_t nextSeq() const { return history_.projection.upToSeq + 1; }

    /// Takes what the snapshot holds; nothing when there is none that can be read and is of this canvas.
    void readSnapshot() {
        const auto file = *CanvasStoreLayout::snapshotURL(reader_.root, canvasID_, workspaceID_);
        const auto text = readFile(file, maxSnapshotBytes);
        if (!text && text.error().code == ENOENT) return;
        unusableSnapshot_ = file.native();
        if (!text) return;
        auto snapshot = decodeJSON<CanvasSnapshot>(*text);
        if (!snapshot || !snapshot->describes(canvasID_, workspaceID_)) return;
        unusableSnapshot_.reset();
        history_.projection = std::move(snapshot->projection);
        history_.snapshotUpToSeq = history_.projection.upToSeq;
    }

    /// The number of the first event, nothing of a log without one that can be read.
    Result<std::optional<std::int64_t>, CanvasEventLogError> firstSeqOfLog() const {
        std::optional<std::int64_t> first;
        const auto looked =
            reader_.replay(canvasID_, workspaceID_, std::nullopt, [&](CanvasEvent&& event, std::size_t) {
                first = event.id.seq;
                return false;
            });
        if (!looked) return failure(looked.error());
        return first;
    }

    CanvasEventLogReader::Consumer folding() {
        return [this](CanvasEvent&& event, std::size_t byteCount) {
            if (event.id.seq < nextSeq()) {
                history_.head = event.id;
                ++history_.skippedEventCount;
                return true;
            }
            if (auto folded = CanvasReducer::applyRecordingIdempotency(event, history_.projection); !folded) {
                refusal_ = CanvasStoreError::FoldRefused{folded.error(), event.id.seq};
                return false;
            }
            history_.head = event.id;
            ++history_.replayedEventCount;
            onEvent_(std::move(event), byteCount);
            return true;
        };
    }

    /// Goes on with the rotated logs as far as they follow.
    Result<void, CanvasStoreError> readArchive() {
        const auto directory = CanvasStoreLayout::archiveDirectory(reader_.root, workspaceID_);
        if (const auto listed = listDirectory(directory); !listed && listed.error().code != ENOENT)
            return failure(CanvasStoreError{listed.error()});
        for (const auto& file : CanvasStoreLayout::archiveFiles(reader_.root, canvasID_, workspaceID_)) {
            if (file.lastSeq && *file.lastSeq < nextSeq()) continue;
            if (file.firstSeq > nextSeq())
                return failure(CanvasStoreError{CanvasStoreError::HistoryGap{nextSeq() - 1, file.firstSeq}});
            const auto outcome =
                reader_.replayFile(file.url, canvasID_, workspaceID_, before(file.firstSeq), folding());
            if (refusal_) return failure(CanvasStoreError{*refusal_});
            if (!outcome) return failure(CanvasStoreError{outcome.error()});
            if (const auto* stop = outcome->stop(); stop != nullptr)
                return failure(
                    CanvasStoreError{CanvasStoreError::DamagedArchive{file.url.native(), stop->reason}});
        }
        return {};
    }

    /// Of a canvas whose snapshot ends where a rotated log does.
    [[nodiscard]] std::optional<CanvasEventID> headInArchive() const {
        for (const auto& file : CanvasStoreLayout::archiveFiles(reader_.root, canvasID_, workspaceID_)) {
            if (file.lastSeq != history_.projection.upToSeq) continue;
            const auto head = lastEventID(file.url);
            if (head && head->seq == *file.lastSeq) return head;
        }
        return std::nullopt;
    }

    const CanvasEventLogReader& reader_;
    const std::string& canvasID_;
    const UUID& workspaceID_;
    const CanvasHistory::Consumer& onEvent_;
    CanvasHistory history_;
    std::optional<CanvasStoreError::FoldRefused> refusal_;
    /// Its path.
    std::optional<std::string> unusableSnapshot_;
};

}  // namespace

Result<CanvasHistory, CanvasStoreError> CanvasHistory::read(const CanvasEventLogReader& reader,
                                                            const std::string& canvasID,
                                                            const UUID& workspaceID,
                                                            const Consumer& onEvent) {
    return HistoryReading(reader, canvasID, workspaceID, onEvent).read();
}

}  // namespace tarvo
