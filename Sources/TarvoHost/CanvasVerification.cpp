#include "TarvoHost/CanvasVerification.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <fstream>
#include <utility>

#include "Canvas/CanvasForeignElements.hpp"
#include "Canvas/CanvasHistory.hpp"
#include "Canvas/CanvasPortableDocument.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Canvas/Migration/CanvasMigrationPlanner.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"
#include "Canvas/Migration/CountOf.hpp"
#include "Canvas/State/CanvasReducer.hpp"
#include "Canvas/State/CanvasSnapshot.hpp"
#include "Platform/Files.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Kind = CanvasFindingKind;

constexpr std::size_t maxSnapshotBytes = std::size_t{1} << 30;

/// One look at one canvas.
class Examination {
  public:
    Examination(const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas)
        : files_(catalogue.files()),
          canvas_(canvas),
          reader_{catalogue.root()},
          workspace_(CanvasStoreLayout::workspaceDirectory(catalogue.root(), canvas.name.workspaceID)) {}

    CanvasVerification run() {
        const auto& [id, title, workspaceID, workspaceName] = canvas_.name;
        result_.id = id;
        result_.title = title;
        result_.workspaceID = workspaceID;
        result_.workspaceName = workspaceName;
        sidecar_ = files_.loadSidecar(canvas_.token, canvas_.name.workspaceID);
        if (const auto scene = CanvasPortableDocument::present(canvas_.scene))
            sceneElements_ = scene->elements.size();
        if (canvas_.isRestoreUnfinished)
            find(Kind::damage, CanvasMigrationLayout(reader_.root, workspaceID).restoreMark(),
                 "a restore was cut short");
        if (canvas_.engine == CanvasStorageEngine::eventLog) {
            examineHistory();
            listQuarantines();
        }
        examineSidecar();
        examineScene();
        listKeptCopies();
        result_.isClean = !has(Kind::damage);
        result_.verdict = verdict();
        return std::move(result_);
    }

  private:
    void find(Kind kind, const fs::path& file, std::string words) {
        result_.findings.push_back({kind, file.lexically_relative(workspace_).native(), std::move(words)});
    }

    /// On the event log engine, without an event that can be read.
    [[nodiscard]] bool isUntold() const {
        return canvas_.engine == CanvasStorageEngine::eventLog &&
               (!history_ || history_->projection.upToSeq == 0);
    }

    /// What to do with the scene of a canvas of which the log tells nothing.
    [[nodiscard]] std::string verdictOnScene() const {
        const auto& workspaceID = canvas_.name.workspaceID;
        const auto migrate =
            "tarvo canvas migrate " + workspaceID.text() + " makes a new event log of the scene";
        const auto left = fmt::format("the scene file {} is the copy that is left, with {}",
                                      canvas_.scene.filename().native(), countOf(sceneElements_, "element"));
        if (isStopped_)
            return fmt::format(
                "Damaged: the event log tells nothing, and {}. tarvo canvas recover {} puts what cannot be "
                "read into quarantine; then {}.",
                left, canvas_.token, migrate);
        if (!history_) {
            std::string names;
            for (const auto& file : CanvasStoreLayout::historyFiles(reader_.root, canvas_.token, workspaceID))
                names += (names.empty() ? "" : ", ") + file.lexically_relative(workspace_).native();
            return fmt::format(
                "Damaged, and the canvas cannot be opened. Put what is missing back from a copy. Where there "
                "is none, {}: move what is there of the history ({}) out of {}; then {}.",
                left, names, workspace_.native(), migrate);
        }
        if (result_.isClean) return "No damage, but the canvas cannot be changed yet: " + migrate + ".";
        return fmt::format("Damaged: the event log tells nothing, and {}. {}.", left, migrate);
    }

    [[nodiscard]] std::string verdict() const {
        if (canvas_.isRestoreUnfinished)
            return "Not to be judged yet: " + CanvasRestoreMark::words(canvas_.name.workspaceID) + ".";
        if (isUntold() && sceneElements_ > 0) return verdictOnScene();
        if (isStopped_)
            return "Damaged. tarvo canvas recover puts what cannot be read into quarantine; until then the "
                   "canvas can be looked at, and not changed.";
        const auto damages = std::count_if(result_.findings.begin(), result_.findings.end(),
                                           [](const auto& finding) { return finding.kind == Kind::damage; });
        if (damages == 1 && history_ && isSnapshotDamaged_)
            return "Damaged, but nothing is lost: the host reads the canvas from its put-away logs and "
                   "writes a new snapshot when it next puts a log away.";
        if (!result_.isClean)
            return history_ || canvas_.engine == CanvasStorageEngine::snapshot
                       ? "Damaged. No command mends this: see to the files that are named above."
                       : "Damaged, and the canvas cannot be opened: put the files that are named above back "
                         "from a copy, or return the workspace to its backup with tarvo canvas restore.";
        if (has(Kind::attention))
            return "No damage, but look at what is marked \"see\": no event and no other file tells it.";
        return has(Kind::note) ? "Clean: no damage; the notes need nothing done." : "Clean.";
    }
    [[nodiscard]] bool has(Kind kind) const {
        return std::any_of(result_.findings.begin(), result_.findings.end(),
                           [&](const auto& finding) { return finding.kind == kind; });
    }

    // The events

    void examineHistory() {
        auto history = CanvasHistory::read(reader_, canvas_.token, canvas_.name.workspaceID,
                                           [](CanvasEvent&&, std::size_t) {});
        const auto fault = history ? std::string() : history.error().message();
        if (history) history_ = *std::move(history);
        readSnapshot();
        examineArchive();
        examineLog();
        if (!history_) find(Kind::damage, log(), fault);
        examineSnapshot();
    }

    [[nodiscard]] fs::path log() const {
        return *CanvasEventLog::url(reader_.root, canvas_.token, canvas_.name.workspaceID);
    }

    void readSnapshot() {
        snapshotFile_ =
            *CanvasStoreLayout::snapshotURL(reader_.root, canvas_.token, canvas_.name.workspaceID);
        const auto text = readFile(snapshotFile_, maxSnapshotBytes);
        if (!text && text.error().code == ENOENT) return;
        hasSnapshot_ = true;
        if (!text) {
            snapshotFault_ = text.error().message();
            return;
        }
        auto snapshot = decodeJSON<CanvasSnapshot>(*text);
        if (!snapshot) {
            snapshotFault_ = "it is no snapshot: " + snapshot.error().message();
        } else if (!snapshot->describes(canvas_.token, canvas_.name.workspaceID)) {
            snapshotFault_ = "it is one of another canvas, or of a version that is not understood";
        } else {
            snapshot_ = std::move(snapshot->projection);
        }
    }

    /// Takes every event that is on the disk, oldest first. From the very first on they are folded, to be
    /// compared with the snapshot where it was taken.
    CanvasEventLogReader::Consumer taking() {
        return [this](CanvasEvent&& event, std::size_t) {
            if (!firstSeq_) firstSeq_ = event.id.seq;
            lastSeq_ = event.id.seq;
            if (!snapshot_ || isCompared_) return true;
            const auto folded = CanvasReducer::applyRecordingIdempotency(event, folded_);
            if (folded && folded_.upToSeq == snapshot_->upToSeq) {
                isCompared_ = true;
                isEqual_ = folded_ == *snapshot_;
                folded_ = {};
            }
            return true;
        };
    }

    void examineArchive() {
        for (const auto& file :
             CanvasStoreLayout::archiveFiles(reader_.root, canvas_.token, canvas_.name.workspaceID)) {
            const auto before = lastSeq_;
            firstSeq_.reset();
            const auto outcome =
                reader_.replayFile(file.url, canvas_.token, canvas_.name.workspaceID, std::nullopt, taking());
            const auto last = outcome ? outcome->lastVerifiedSeq() : std::nullopt;
            if (!outcome) {
                find(Kind::damage, file.url, outcome.error().message());
            } else if (const auto* stop = outcome->stop()) {
                find(Kind::damage, file.url,
                     fmt::format("{} after {}", stop->reason.description(),
                                 countOf(static_cast<std::size_t>(stop->eventCount), "event")));
            } else if (firstSeq_ != file.firstSeq || last != file.lastSeq ||
                       !std::holds_alternative<CanvasEventLogOutcome::Clean>(outcome->value)) {
                find(Kind::damage, file.url, "it does not hold all the events that its name tells");
            } else if (before && *before + 1 != file.firstSeq) {
                find(Kind::damage, file.url, missing(*before + 1, file.firstSeq - 1));
            } else if (!before && file.firstSeq > 1) {
                find(Kind::note, file.url,
                     fmt::format("events {} to {}; older ones went when the put-away logs grew too large",
                                 file.firstSeq, *last));
            } else {
                find(Kind::sound, file.url, fmt::format("events {} to {}", file.firstSeq, *last));
            }
        }
    }

    static std::string missing(std::int64_t from, std::int64_t to) {
        return from > to ? fmt::format("it begins again before event {}", from)
                         : fmt::format("the events {} to {} before it are missing", from, to);
    }

    void examineLog() {
        const bool isEmpty = history_ && isUntold();
        const bool hadEvents = isEmpty && sidecar_ && sidecar_->revision > 0;
        if (!fileExists(log())) {
            const bool isNew = !hasSnapshot_ && !lastSeq_ && !hadEvents;
            return find(hadEvents ? Kind::damage : Kind::note, log(),
                        isNew ? "no event was ever kept" : "it is not there");
        }
        const auto before = lastSeq_;
        firstSeq_.reset();
        // What the snapshot holds may have gone from the archive.
        const auto outcome = reader_.replay(canvas_.token, canvas_.name.workspaceID, std::nullopt, taking());
        if (!outcome) return find(Kind::damage, log(), outcome.error().message());
        // The history knows where the log must begin.
        const auto& read = history_ && history_->outcome.stop() != nullptr ? history_->outcome : *outcome;
        if (const auto* stop = read.stop()) {
            isStopped_ = history_.has_value();
            const auto cut = CanvasLogCut::of(log(), *stop);
            return find(Kind::damage, log(),
                        stop->description() + (cut ? " (" + cut->description() + ")" : ""));
        }
        if (firstSeq_ && before && *before + 1 != *firstSeq_)
            return find(Kind::damage, log(), missing(*before + 1, *firstSeq_ - 1));
        const auto events = firstSeq_ ? fmt::format("events {} to {}", *firstSeq_, *lastSeq_) : "no events";
        if (hadEvents || (isEmpty && sceneElements_ > 0))
            return find(Kind::damage, log(), "it holds no event that can be read");
        if (const auto* tear = std::get_if<CanvasEventLogOutcome::TrailingTear>(&read.value))
            return find(Kind::note, log(),
                        fmt::format("{}, and a torn tail of {} bytes from a write that was cut short; the "
                                    "next start of the host cuts it off",
                                    events, tear->tornBytes));
        if (history_ && history_->isLogBehindSnapshot)
            return find(Kind::note, log(), events + ", all of them in the snapshot, which knows later ones");
        find(Kind::sound, log(), events);
    }

    void examineSnapshot() {
        if (!hasSnapshot_) return;
        if (!snapshot_) {
            isSnapshotDamaged_ = true;
            return find(Kind::damage, snapshotFile_, snapshotFault_);
        }
        const auto upTo = fmt::format("the canvas at event {}", snapshot_->upToSeq);
        if (!isCompared_)
            return find(Kind::note, snapshotFile_,
                        upTo + "; not all events before it are on the disk to compare it with");
        if (isEqual_) return find(Kind::sound, snapshotFile_, upTo + ", as the events before it tell it");
        find(Kind::damage, snapshotFile_,
             upTo +
                 ", but the events before it tell another state; once it is moved away, the "
                 "host reads the canvas from them instead");
    }

    void listQuarantines() {
        const auto prefix = canvas_.token + std::string(CanvasEventLog::quarantineSuffix);
        for (const auto& file :
             CanvasStoreLayout::historyFiles(reader_.root, canvas_.token, canvas_.name.workspaceID)) {
            if (!file.filename().native().starts_with(prefix)) continue;
            std::error_code failed;
            const auto size = fs::file_size(file, failed);
            find(Kind::note, file,
                 failed ? failed.message() : fmt::format("{} bytes that an earlier recovery cut off", size));
        }
    }

    // What lies beside them

    void examineSidecar() {
        const auto file = *files_.sidecarURL(canvas_.token, canvas_.name.workspaceID);
        std::error_code failed;
        if (!fs::exists(fs::symlink_status(file, failed)))
            return find(Kind::note, file, "it is not there; title and roles are told by what else there is");
        if (sidecar_) return find(Kind::sound, file, countOf(sidecar_->proposals.size(), "proposal"));
        find(Kind::damage, file,
             "it cannot be read; what waits for approval is in no other place: " +
                 files_.sidecarFault(canvas_.token, canvas_.name.workspaceID).value_or("") +
                 ". The next change of the canvas keeps a copy of it before a new one takes its place");
    }

    void examineScene() {
        const bool isDerived = canvas_.engine == CanvasStorageEngine::eventLog;
        if (const auto what = CanvasFileStore::obstruction(canvas_.scene); what && !isDerived)
            return find(Kind::damage, canvas_.scene, *what);
        const auto text = readFile(canvas_.scene, CanvasFileStore::maxSceneBytes);
        if (!text && text.error().code == ENOENT)
            return find(Kind::note, canvas_.scene,
                        "it is not there yet; it is written when the canvas is next opened");
        if (!text) return find(Kind::damage, canvas_.scene, text.error().message());
        const auto scene = CanvasDocument::decode(*text);
        if (!scene)
            return find(Kind::damage, canvas_.scene,
                        scene.error().message() + (isDerived ? "; it is left as it is, and not derived any "
                                                               "more: move it away for a new one"
                                                             : ""));
        if (const auto twice = CanvasMigrationPlanner::duplicateElementIDs(*scene); !twice.empty())
            return find(isDerived && !isUntold() ? Kind::note : Kind::damage, canvas_.scene,
                        fmt::format("{} twice in it",
                                    countOf(twice.size(), "element id stands", "element ids stand")));
        if (isUntold() && sceneElements_ > 0)
            return find(Kind::note, canvas_.scene,
                        countOf(sceneElements_, "element") + ", of which the event log tells nothing");
        if (!isDerived || !history_ || isStopped_)
            return find(Kind::sound, canvas_.scene, countOf(scene->elements.size(), "element"));
        const auto& elements = history_->projection.elements;
        if (scene->elements == elements)
            return find(Kind::sound, canvas_.scene,
                        countOf(elements.size(), "element") + ", as the events tell them");
        const auto foreign = CanvasForeignElements::in(scene->elements, elements, reader_, canvas_.token,
                                                       canvas_.name.workspaceID);
        if (!foreign.empty())
            return find(
                Kind::attention, canvas_.scene,
                fmt::format("{} in it as no event tells {}, so another program drew there; the canvas is "
                            "kept by its events. When it is next opened, a copy of this file is kept "
                            "and the file is brought in line",
                            countOf(foreign.size(), "element"), foreign.size() == 1 ? "it" : "them"));
        find(Kind::note, canvas_.scene,
             fmt::format("{}, and {} as the events tell it; it is brought in line when the canvas is next "
                         "opened",
                         countOf(scene->elements.size(), "element"), elements.size()));
    }

    void listKeptCopies() {
        const auto ofScene = canvas_.token + std::string(CanvasStoreLayout::sceneCopyInfix);
        for (const auto& file :
             CanvasStoreLayout::keptCopies(reader_.root, canvas_.token, canvas_.name.workspaceID))
            find(Kind::attention, file,
                 file.filename().native().starts_with(ofScene)
                     ? "the scene as another program had drawn in it before it was brought in line; any "
                       "Excalidraw opens it. Remove it when nothing in it is missed"
                     : "a sidecar that could not be read, before a new one took its place. Remove it when "
                       "nothing in it is missed");
    }

    const CanvasFileStore& files_;
    const CanvasOnDisk& canvas_;
    const CanvasEventLogReader reader_;
    const fs::path workspace_;
    CanvasVerification result_;

    std::optional<CanvasSidecar> sidecar_;
    std::optional<CanvasHistory> history_;
    std::size_t sceneElements_ = 0;
    bool isStopped_ = false;

    fs::path snapshotFile_;
    bool hasSnapshot_ = false;
    bool isSnapshotDamaged_ = false;
    std::string snapshotFault_;
    std::optional<CanvasProjection> snapshot_;

    /// Of the file in hand, and of all before.
    std::optional<std::int64_t> firstSeq_;
    std::optional<std::int64_t> lastSeq_;
    CanvasProjection folded_;
    bool isCompared_ = false;
    bool isEqual_ = false;
};

}  // namespace

CanvasVerification CanvasVerification::of(const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas) {
    return Examination(catalogue, canvas).run();
}

std::string CanvasLogCut::description() const {
    return fmt::format("{}, {}, from byte {} on", countOf(lineCount, "line"), countOf(byteCount, "byte"),
                       fromByteOffset);
}

std::optional<CanvasLogCut> CanvasLogCut::of(const fs::path& log, const CanvasEventLogStop& stop) {
    const auto offset = std::get<CanvasEventLogRecovery::QuarantineTail>(stop.recovery.value).fromByteOffset;
    std::ifstream file(log, std::ios::binary);
    if (!file.seekg(static_cast<std::streamoff>(offset))) return std::nullopt;
    CanvasLogCut cut{log, offset, 0, 0};
    std::array<char, 65536> chunk{};
    char last = '\n';
    while (file.read(chunk.data(), chunk.size()) || file.gcount() > 0) {
        const auto count = static_cast<std::size_t>(file.gcount());
        cut.byteCount += count;
        cut.lineCount += static_cast<std::uint64_t>(std::count(chunk.data(), chunk.data() + count, '\n'));
        last = chunk[count - 1];
    }
    cut.lineCount += last == '\n' ? 0 : 1;
    return cut;
}

}  // namespace tarvo
