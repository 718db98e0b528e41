#include "Canvas/Migration/CanvasMigrationRun.hpp"

#include <algorithm>
#include <utility>

#include "Canvas/CanvasHistory.hpp"
#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasMigrationBackup.hpp"
#include "Canvas/Migration/CanvasRestoreMark.hpp"
#include "Platform/Files.hpp"

namespace tarvo {

namespace fs = std::filesystem;
using Failure = CanvasMigrationFailure;
using Journal = CanvasMigrationJournal;
namespace Planner = CanvasMigrationPlanner;

namespace {

constexpr const char* journalUnwritable = "the journal could not be written";

auto reason(Failure::Case value) {
    return failure(Failure::Reason{std::move(value)});
}

/// A canvas that the store forgets again, whichever way its migration ends: its files may be moved later.
struct OpenMeanwhile {
    CanvasStore& store;
    const CanvasAddress& canvas;
    ~OpenMeanwhile() { store.close(canvas); }
};

std::size_t elementCount(const std::vector<CanvasPlannedEvent>& events) {
    std::size_t count = 0;
    for (const auto& event : events) count += Planner::elementCount(event.payload);
    return count;
}

}  // namespace

CanvasMigrationRun::CanvasMigrationRun(CanvasMigrationTools& tools, const UUID& workspaceID)
    : tools_(tools), workspaceID_(workspaceID), layout_(tools.fileStore.root(), workspaceID) {}

CanvasMigrationReport CanvasMigrationRun::perform(bool apply) {
    report_.isDryRun = !apply;
    const auto now = tools_.clock.now();
    const auto selection = tools_.engines.read(workspaceID_);
    selection_ = selection.resolved(now);
    report_.engine = selection_.engine;
    const auto journal = tools_.journals.read(workspaceID_);
    for (const auto& refusal : {selection.refusal(), journal.refusal()}) {
        if (refusal) fail(std::nullopt, {Failure::StateRefused{*refusal}});
    }
    if (CanvasRestoreMark::isThere(layout_)) fail(std::nullopt, {Failure::RestoreUnfinished{workspaceID_}});
    if (!report_.failures.empty()) return std::move(report_);

    if (const auto* present = journal.present()) journal_ = *present;
    if (journal.present() == nullptr || journal_.phase == Journal::Phase::rolledBack) {
        // What was rolled back is over; its backup is kept, but the next migration has its own.
        journal_ = {};
        journal_.workspaceID = workspaceID_;
        journal_.engineBeforeMigration = selection_.engine;
        journal_.startedAtMS = now;
    }
    if (journal_.backup) {
        report_.backupPath = layout_.backup();
        report_.backupFileCount = journal_.backup->files.size();
    }

    auto found = CanvasMigrationDiscovery::discover(
        tools_.fileStore, workspaceID_, [this](const std::string& token) { return isOwnedByLog(token); });
    report_.canvasesAlreadyMigrated = found.ownedByLogCount;
    report_.failures = std::move(found.failures);
    if (!apply) {
        foresee(found.sources);
        return std::move(report_);
    }
    if (!backUp()) return std::move(report_);
    for (const auto& source : found.sources) {
        if (migrate(source) == Next::stop) break;
    }
    if (!report_.wasInterrupted) finish();
    return std::move(report_);
}

// Looking

Result<CanvasProjection, Failure::Reason> CanvasMigrationRun::projectionOnDisk(
    const std::string& token) const {
    auto history = CanvasHistory::read(tools_.reader, token, workspaceID_, [](CanvasEvent&&, std::size_t) {});
    if (!history) return reason(Failure::LogStopped{history.error().message()});
    if (const auto* stop = history->outcome.stop()) return reason(Failure::LogStopped{stop->description()});
    return std::move(history->projection);
}

/// On the event log engine the log is ahead of the scene, unless its own migration did not end.
bool CanvasMigrationRun::isOwnedByLog(const std::string& token) const {
    if (selection_.engine != CanvasStorageEngine::eventLog) return false;
    const auto* entry = journal_.entry(token);
    if (entry != nullptr && !std::holds_alternative<Journal::Seeded>(entry->state)) return false;
    const auto held = projectionOnDisk(token);
    return !held || held->upToSeq > 0;
}

Result<CanvasMigrationRun::Preparation, Failure::Reason> CanvasMigrationRun::prepare(
    const CanvasMigrationSource& source) const {
    auto contents = source.read(tools_.fileStore, workspaceID_, tools_.localActor);
    if (!contents) return failure(contents.error());
    const auto& document = contents->record.document;
    const auto& sidecar = contents->record.sidecar;
    // Defaults that the scene leaves out are written into a derived one.
    const auto scene = document.encoded();
    if (!scene || scene->size() > CanvasFileStore::maxSceneBytes) {
        return reason(Failure::DerivationRefused{
            scene ? "the scene would have " + std::to_string(scene->size()) + " bytes, the limit is " +
                        std::to_string(CanvasFileStore::maxSceneBytes)
                  : std::string("the scene holds a number that is not finite")});
    }
    const auto held = projectionOnDisk(source.token);
    if (!held) return failure(held.error());
    Preparation preparation;
    preparation.beginsAnew = !Planner::canKeepHistory(*held, document);
    const auto base = preparation.beginsAnew ? CanvasProjection{} : *held;
    // A log goes on under the id that it began with.
    preparation.address = {base.canvasID.value_or(sidecar.id), workspaceID_};
    preparation.fingerprint = Planner::fingerprint(document, sidecar);
    preparation.events = Planner::plan(base, document, sidecar, preparation.fingerprint);
    const auto* entry = journal_.entry(source.token);
    preparation.isSeeded = preparation.events.empty() && entry != nullptr &&
                           entry->fingerprint == preparation.fingerprint &&
                           std::holds_alternative<Journal::Seeded>(entry->state);
    preparation.contents = *std::move(contents);
    return preparation;
}

void CanvasMigrationRun::foresee(const std::vector<CanvasMigrationSource>& sources) {
    for (const auto& source : sources) {
        const auto preparation = prepare(source);
        if (!preparation) {
            fail(source.token, preparation.error());
        } else if (preparation->isSeeded) {
            ++report_.canvasesAlreadyMigrated;
        } else {
            ++report_.canvasesSeeded;
            report_.eventsAppended += preparation->events.size();
            report_.elementsSeeded += elementCount(preparation->events);
            report_.sidecarsAdopted += preparation->contents.isSidecarAdopted ? 1 : 0;
            report_.canvasesRenamed += source.needsRename() ? 1 : 0;
            report_.proposalsLeftInSidecars += preparation->contents.record.sidecar.proposals.size();
        }
    }
}

// Backing up

bool CanvasMigrationRun::backUp() {
    if (journal_.backup) return true;
    auto files = CanvasMigrationBackup::makeBackup(layout_);
    if (!files) {
        fail(std::nullopt, {Failure::BackupFailed{files.error()}});
        return false;
    }
    report_.backupPath = layout_.backup();
    report_.backupFileCount = files->size();
    report_.backupWasCreatedByThisRun = true;
    journal_.backup = Journal::Backup{*std::move(files), tools_.clock.now()};
    journal_.phase = Journal::Phase::backedUp;
    if (writeJournal()) return true;
    fail(std::nullopt, {Failure::BackupFailed{journalUnwritable}});
    return false;
}

/// A canvas that came after the backup was made is added to it.
Result<void, std::string> CanvasMigrationRun::backUpNewcomer(const CanvasMigrationSource& source) {
    auto& files = journal_.backup->files;
    const auto isOfToken = [&](const Journal::BackedUpFile& file) {
        const fs::path name(file.relativePath);
        return name.extension() == "." + std::string(CanvasFileStore::sceneExtension) &&
               CanvasIdentifier::sanitized(name.stem().string()) == source.token;
    };
    if (std::any_of(files.begin(), files.end(), isOfToken)) return {};
    std::vector<std::string> names{source.file.filename().string()};
    if (source.sidecarFile == CanvasMigrationSource::SidecarFile::regular)
        names.push_back(CanvasStoreLayout::sidecarName(source.token));
    for (const auto& name : names) {
        auto file = CanvasMigrationBackup::addToBackup(layout_, name);
        if (!file) return failure(file.error());
        files.push_back(*std::move(file));
    }
    report_.backupFileCount = files.size();
    return {};
}

// Migrating a canvas

CanvasMigrationRun::Next CanvasMigrationRun::migrate(const CanvasMigrationSource& source) {
    const auto preparation = prepare(source);
    if (preparation && preparation->isSeeded) {
        ++report_.canvasesAlreadyMigrated;
        return Next::goOn;
    }
    const auto* known = journal_.entry(source.token);
    auto entry = known != nullptr ? *known : Journal::Entry{};
    const auto canvasFailed = [&](Reason why) {
        entry.state = Journal::Failed{why.description()};
        fail(entry.canvasID, std::move(why));
        return writeEntry(source.token, entry) ? Next::goOn : Next::stop;
    };
    if (!preparation) {
        if (entry.canvasID.empty()) entry.canvasID = source.token;
        return canvasFailed(preparation.error());
    }
    if (preparation->beginsAnew || entry.fingerprint != preparation->fingerprint) entry.eventCount = 0;
    entry.canvasID = preparation->address.canvasID;
    entry.fingerprint = preparation->fingerprint;
    entry.state = Journal::Claimed{};
    if (const auto saved = backUpNewcomer(source); !saved) {
        fail(entry.canvasID, {Failure::BackupFailed{saved.error()}});
        return Next::goOn;
    }
    journal_.phase = Journal::Phase::seeding;
    if (!writeEntry(source.token, entry)) return Next::stop;
    if (const auto ready = makeReady(source, *preparation); !ready) return canvasFailed(ready.error());

    const OpenMeanwhile open{tools_.store, preparation->address};
    if (const auto seeded = seed(*preparation, entry); !seeded) {
        if (const auto* why = std::get_if<Reason>(&seeded.error())) return canvasFailed(*why);
        report_.wasInterrupted = true;
        (void)writeEntry(source.token, entry);
        return Next::stop;
    }
    if (!writeEntry(source.token, entry)) return Next::stop;
    if (const auto derived = deriveAndConfirm(*preparation); !derived) return canvasFailed(derived.error());
    ++report_.canvasesSeeded;
    report_.proposalsLeftInSidecars += preparation->contents.record.sidecar.proposals.size();
    return Next::goOn;
}

Result<void, Failure::Reason> CanvasMigrationRun::makeReady(const CanvasMigrationSource& source,
                                                            const Preparation& preparation) {
    if (source.needsRename()) {
        const auto renamed = CanvasFileStore::normalizedSceneURL(source.file);
        if (!renamed && renamed.error() == CanvasNameFault::nameTaken)
            return reason(Failure::NormalizedNameTaken{source.token});
        if (!renamed) return reason(Failure::RenameFailed{source.file.native()});
        ++report_.canvasesRenamed;
    }
    if (preparation.contents.isSidecarAdopted) ++report_.sidecarsAdopted;
    if (source.sidecarFile == CanvasMigrationSource::SidecarFile::missing &&
        !tools_.fileStore.saveSidecar(preparation.contents.record.sidecar, workspaceID_).get())
        return reason(Failure::AppendFailed{"the sidecar could not be written"});
    if (!preparation.beginsAnew) return {};
    CanvasMigrationBackup::SettingAside aside(layout_);
    auto moved =
        CanvasMigrationBackup::setAsideHistory(aside, tools_.fileStore.root(), source.token, workspaceID_);
    if (!moved) return reason(Failure::AppendFailed{moved.error()});
    return {};
}

Result<void, CanvasMigrationRun::Stop> CanvasMigrationRun::seed(const Preparation& preparation,
                                                                Journal::Entry& entry) {
    if (auto appended = append(preparation, entry); !appended) return appended;
    const auto head = confirmSeeded(preparation);
    if (!head) return failure(Stop(head.error()));
    entry.state = Journal::Seeded{};
    entry.lastSeq = *head;
    entry.proposalsLeftInSidecar =
        static_cast<std::int64_t>(preparation.contents.record.sidecar.proposals.size());
    return {};
}

Result<void, CanvasMigrationRun::Stop> CanvasMigrationRun::append(const Preparation& preparation,
                                                                  Journal::Entry& entry) {
    const CanvasProvenance provenance{CanvasProvenance::Migrated{std::string(Planner::migrationSource)}};
    const auto& events = preparation.events;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const CanvasMigrationCheckpoint checkpoint{preparation.address.canvasID, index, events.size()};
        if (tools_.interrupt && tools_.interrupt(checkpoint))
            return failure(Stop(CanvasMigrationInterrupted{checkpoint}));
        const auto recorded =
            tools_.store.record(preparation.address, {events[index]}, Planner::systemActor(), provenance);
        if (!recorded) return failure(Stop(Reason{Failure::AppendFailed{recorded.error().message()}}));
        entry.eventCount += static_cast<std::int64_t>(*recorded);
        report_.eventsAppended += *recorded;
        report_.elementsSeeded += Planner::elementCount(events[index].payload);
    }
    return {};
}

Result<std::int64_t, Failure::Reason> CanvasMigrationRun::confirmSeeded(const Preparation& preparation) {
    const auto projection = tools_.store.projection(preparation.address);
    if (!projection) return reason(Failure::AppendFailed{projection.error().message()});
    const auto& record = preparation.contents.record;
    if (!Planner::canKeepHistory(*projection, record.document) ||
        !Planner::plan(*projection, record.document, record.sidecar, preparation.fingerprint).empty())
        return reason(Failure::AppendFailed{"the log does not come to what the scene says"});
    return projection->upToSeq;
}

Result<void, Failure::Reason> CanvasMigrationRun::deriveAndConfirm(const Preparation& preparation) {
    const auto& address = preparation.address;
    const auto derived = tools_.store.derive(address);
    if (!derived) return reason(Failure::DerivationRefused{derived.error().message()});
    if (const auto* trouble = std::get_if<CanvasRepairTask::Kind>(&derived->value))
        return reason(Failure::DerivationRefused{CanvasRepairTask::description(*trouble)});
    const auto scene = *tools_.fileStore.sceneURL(address.canvasID, workspaceID_);
    const auto text = readFile(scene, CanvasFileStore::maxSceneBytes);
    const auto projection = tools_.store.projection(address);
    if (text && projection) {
        const auto& source = preparation.contents.record.document;
        const auto document = CanvasDocument::decode(*text);
        if (document && document->elements == projection->elements && document->appState == source.appState &&
            document->files == source.files)
            return {};
    }
    return reason(Failure::DerivationRefused{scene.native() + " does not hold what was written"});
}

// Ending

void CanvasMigrationRun::finish() {
    auto next = selection_;
    if (report_.failures.empty()) {
        journal_.phase = Journal::Phase::completed;
        if (!writeJournal()) return fail(std::nullopt, {Failure::StateRefused{journalUnwritable}});
        next.engine = CanvasStorageEngine::eventLog;
        next.reason = CanvasEngineSelection::Reason::migrationCompleted;
        next.previousEngine = journal_.engineBeforeMigration;
        next.lastFallback.reset();
        // Canvases that came later do not make it another selection.
        if (selection_.engine == next.engine && !selection_.lastFallback) return;
        next.changedAtMS = tools_.clock.now();
    } else {
        const auto& first = report_.failures.front();
        next.lastFallback =
            CanvasEngineFallback{CanvasEngineFallback::Cause::migrationIncomplete, first.canvasID,
                                 first.reason.description(), tools_.clock.now()};
    }
    const auto written = tools_.engines.write(next, workspaceID_);
    if (!written) return fail(std::nullopt, {Failure::StateRefused{written.error().message()}});
    report_.engine = next.engine;
}

void CanvasMigrationRun::fail(std::optional<std::string> canvasID, Reason why) {
    report_.failures.push_back({std::move(canvasID), std::move(why)});
}

bool CanvasMigrationRun::writeJournal() {
    journal_.updatedAtMS = tools_.clock.now();
    return tools_.journals.write(journal_).has_value();
}

/// False when it could not, which is then among the failures.
bool CanvasMigrationRun::writeEntry(const std::string& token, Journal::Entry entry) {
    entry.updatedAtMS = tools_.clock.now();
    journal_.entries.insert_or_assign(token, std::move(entry));
    if (writeJournal()) return true;
    fail(std::nullopt, {Failure::StateRefused{journalUnwritable}});
    return false;
}

}  // namespace tarvo
