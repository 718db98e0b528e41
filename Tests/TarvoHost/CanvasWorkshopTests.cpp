#include "TarvoHost/CanvasWorkshop.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>

#include "Canvas/CanvasWorkspaceLibrary.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"
#include "Canvas/Migration/CanvasMigrationJournalStore.hpp"
#include "Canvas/Migration/CanvasMigrator.hpp"
#include "Canvas/State/CanvasSnapshot.hpp"
#include "Canvas/StoredCanvas.hpp"
#include "TarvoHost/CanvasChronicle.hpp"
#include "TarvoHost/CanvasSurvey.hpp"
#include "TarvoHost/CanvasVerification.hpp"
#include "TarvoHost/EventLogCanvases.hpp"
#include "TarvoHost/HostLock.hpp"
#include "TarvoHost/HostOwnFiles.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

const auto person = CanvasWorkspaceLibrary::defaultOperator();

/// A home whose one workspace is on the event log, with one canvas: two logs put away, a snapshot, a log with
/// a few events, a sidecar and a scene.
class StoppedHome {
  public:
    explicit StoppedHome(std::uint64_t compactionThresholdBytes = 4000, std::size_t archives = 2) {
        StoredCanvas stored(paths.canvases(), {.compactionThresholdBytes = compactionThresholdBytes,
                                               .derivationDelay = std::chrono::hours(1)});
        workspaceID = stored.address.workspaceID;
        CanvasEngineSelection selection;
        selection.engine = CanvasStorageEngine::eventLog;
        EXPECT_TRUE(CanvasEngineSelectionStore{paths.canvases()}.write(selection, workspaceID));
        auto record = CanvasRecord::create(
            {.id = "plan", .title = "The Plan", .owner = person, .createdAtMS = {1}, .agentProvenance = {}});
        EXPECT_TRUE(stored.files.saveSidecar(record.sidecar, workspaceID).get());
        stored.makeOwner();
        CanvasPlannedEvent grant{{CanvasEventPayload::RoleAssigned{person.id, CanvasRole::owner}}, "mine"};
        EXPECT_TRUE(stored.store.record(stored.address, {std::move(grant)},
                                        {"tarvo.host", CanvasActorKind::system, "TARVO host"}, {}));
        for (int i = 0; archived() < archives; ++i) EXPECT_TRUE(stored.draw("e" + std::to_string(i)));
        EXPECT_TRUE(stored.draw("last"));
        EXPECT_TRUE(stored.draw("very-last"));
        EXPECT_TRUE(stored.store.derive(stored.address));
        revision = stored.store.projection(stored.address)->upToSeq;
    }

    [[nodiscard]] std::size_t archived() const { return archive().size(); }
    [[nodiscard]] std::vector<CanvasStoreLayout::ArchiveFile> archive() const {
        return CanvasStoreLayout::archiveFiles(paths.canvases(), "plan", workspaceID);
    }
    [[nodiscard]] fs::path file(const std::string& suffix) const {
        return paths.canvases() / workspaceID.text() / ("plan" + suffix);
    }
    [[nodiscard]] fs::path log() const { return file(".events.jsonl"); }
    [[nodiscard]] CanvasOnDisk canvas(const std::string& named = "plan") const {
        const auto found = CanvasCatalogue(paths, SystemClock()).find(named, "");
        EXPECT_TRUE(found) << found.error();
        return found.value_or(CanvasOnDisk{});
    }
    [[nodiscard]] CanvasSurvey survey() const {
        return CanvasSurvey::of(CanvasCatalogue(paths, SystemClock()), canvas());
    }
    [[nodiscard]] CanvasVerification verification() const {
        return CanvasVerification::of(CanvasCatalogue(paths, SystemClock()), canvas());
    }
    [[nodiscard]] std::vector<CanvasUndoableTransaction> undoable() const {
        return CanvasUndoableTransaction::of(paths.canvases(), canvas(), survey().projection);
    }
    [[nodiscard]] std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(home.path()))
            files[entry.path().native()] = entry.is_directory() ? "/" : bytesOf(entry.path());
        return files;
    }
    static std::string bytesOf(const fs::path& path) { return readFile(path, 1 << 26).value_or("?"); }

    TemporaryDirectory home;
    HostPaths paths{home.path()};
    UUID workspaceID = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    std::int64_t revision = 0;
};

void append(const fs::path& to, std::string_view text) {
    std::ofstream(to, std::ios::app | std::ios::binary) << text;
}

void write(const fs::path& to, std::string_view text) {
    EXPECT_TRUE(writeFileAtomically(to, text));
}

std::string told(const CanvasVerification& verification) {
    std::string text;
    for (const auto& finding : verification.findings)
        text += std::string(wireWord(finding.kind)) + " " + finding.file + ": " + finding.words + "\n";
    return text + verification.verdict;
}

TEST(CanvasWorkshopTests, EveryKindOfDamageIsToldAndLookingChangesNoByte) {
    struct Case {
        const char* what;
        std::function<void(const StoppedHome&)> damage;
        bool isClean;
        CanvasCondition condition;
        std::vector<std::string> words;
    };
    const Case cases[] = {
        {"nothing",
         [](const StoppedHome&) {},
         true,
         CanvasCondition::clean,
         {"as the events before it tell it", "as the events tell them", "\nClean."}},
        {"a write that was cut short",
         [](const StoppedHome& home) { append(home.log(), "{\"id\""); },
         true,
         CanvasCondition::tornTail,
         {"note plan.events.jsonl", "torn tail of 5 bytes", "Clean: no damage"}},
        {"a line that is no event",
         [](const StoppedHome& home) { append(home.log(), "{}\nmore\n"); },
         false,
         CanvasCondition::stopped,
         {"damage plan.events.jsonl", "is not a decodable canvas event", "(2 lines, 8 bytes, from byte",
          "tarvo canvas recover"}},
        {"a snapshot that is none",
         [](const StoppedHome& home) { write(home.file(".snapshot.json"), "{}"); },
         false,
         CanvasCondition::clean,
         {"damage plan.snapshot.json: it is no snapshot", "nothing is lost"}},
        {"a snapshot that tells another state",
         [](const StoppedHome& home) {
             auto snapshot = *decodeJSON<CanvasSnapshot>(StoppedHome::bytesOf(home.file(".snapshot.json")));
             snapshot.projection.title = "forged";
             write(home.file(".snapshot.json"), encodeJSON(snapshot));
         },
         false,
         CanvasCondition::clean,
         {"damage plan.snapshot.json", "tell another state", "No command mends this"}},
        {"the oldest log went for room",
         [](const StoppedHome& home) { EXPECT_TRUE(removeFile(home.archive().front().url)); },
         true,
         CanvasCondition::clean,
         {"older ones went", "not all events before it are on the disk"}},
        {"a log in the middle is gone",
         [](const StoppedHome& home) { EXPECT_TRUE(removeFile(home.archive().back().url)); },
         false,
         CanvasCondition::clean,
         {"damage plan.events.jsonl: the events", "before it are missing"}},
        {"a put-away log lost its last line",
         [](const StoppedHome& home) {
             const auto file = home.archive().front().url;
             auto bytes = StoppedHome::bytesOf(file);
             write(file, bytes.substr(0, bytes.rfind('\n', bytes.size() - 2) + 1));
         },
         false,
         CanvasCondition::clean,
         {"damage archive/plan.events-1-", "does not hold all the events that its name tells"}},
        {"snapshot and oldest log are gone",
         [](const StoppedHome& home) {
             EXPECT_TRUE(removeFile(home.file(".snapshot.json")));
             EXPECT_TRUE(removeFile(home.archive().front().url));
         },
         false,
         CanvasCondition::unreadable,
         {"event(s) exist in neither", "cannot be opened"}},
        {"a scene that cannot be read",
         [](const StoppedHome& home) { write(home.file(".excalidraw"), "{"); },
         false,
         CanvasCondition::clean,
         {"damage plan.excalidraw", "move it away for a new one"}},
        {"a scene that is behind",
         [](const StoppedHome& home) { write(home.file(".excalidraw"), R"({"type":"excalidraw"})"); },
         true,
         CanvasCondition::clean,
         {"note plan.excalidraw: 0 elements, and"}},
        {"a sidecar that cannot be read",
         [](const StoppedHome& home) { write(home.file(".tarvo.json"), "["); },
         false,
         CanvasCondition::sidecarUnreadable,
         {"damage plan.tarvo.json: it cannot be read", "keeps a copy of it"}},
        {"a scene that another program drew in",
         [](const StoppedHome& home) {
             auto scene = *CanvasDocument::decode(StoppedHome::bytesOf(home.file(".excalidraw")));
             scene.elements.edit(0).width = 5;
             write(home.file(".excalidraw"), *scene.encoded());
         },
         true,
         CanvasCondition::clean,
         {"attention plan.excalidraw: 1 element in it", "a copy of this file is kept",
          "\nNo damage, but look"}},
        {"copies that were kept",
         [](const StoppedHome& home) {
             write(home.file(".tarvo.quarantine-1.json"), "[");
             write(home.file(".scene.quarantine-1.json"), "{}");
         },
         true,
         CanvasCondition::clean,
         {"attention plan.scene.quarantine-1.json: the scene as another program",
          "attention plan.tarvo.quarantine-1.json: a sidecar that could not be read"}}};
    for (const auto& [what, damage, isClean, condition, words] : cases) {
        SCOPED_TRACE(what);
        const StoppedHome home;
        damage(home);
        const auto before = home.tree();
        const auto verification = home.verification();
        EXPECT_EQ(verification.isClean, isClean);
        for (const auto& each : words)
            EXPECT_NE(told(verification).find(each), std::string::npos) << each << " in\n"
                                                                        << told(verification);
        const auto survey = home.survey();
        EXPECT_EQ(survey.condition, condition);
        EXPECT_EQ(survey.projection.upToSeq, condition == CanvasCondition::unreadable ? 0 : home.revision);
        EXPECT_EQ(survey.scene().has_value(), std::string_view(what) != "a scene that cannot be read");
        (void)home.undoable();
        EXPECT_EQ(home.tree(), before);
    }
}

TEST(CanvasWorkshopTests, WhatOnlyTheSceneStillHoldsIsShownAsThatAndComesBackByTheCommandsThatAreTold) {
    const auto recover = [](const StoppedHome& home) {
        const SystemClock clock;
        EXPECT_TRUE(CanvasWorkshop(home.paths, clock).recover(home.canvas()));
    };
    const auto moveAway = [](const StoppedHome& home) {
        EXPECT_TRUE(renameFile(home.log(), home.home / "moved.jsonl"));
    };
    struct Case {
        const char* what;
        std::function<void(const StoppedHome&, const std::string& log)> damage;
        CanvasCondition condition;
        std::string words;
        std::function<void(const StoppedHome&)> mend;
    };
    const Case cases[] = {
        {"an emptied log", [](const StoppedHome& home, const std::string&) { write(home.log(), ""); },
         CanvasCondition::noLog, "holds no event", [](const StoppedHome&) {}},
        {"junk without an end",
         [](const StoppedHome& home, const std::string&) { write(home.log(), "junk!"); },
         CanvasCondition::noLog, "holds no event", [](const StoppedHome&) {}},
        {"a log that is gone",
         [](const StoppedHome& home, const std::string&) {
             EXPECT_TRUE(removeFile(home.log()));
             auto sidecar = *CanvasFileStore(home.paths.canvases()).loadSidecar("plan", home.workspaceID);
             sidecar.revision = 4;
             EXPECT_TRUE(CanvasFileStore(home.paths.canvases()).saveSidecar(sidecar, home.workspaceID).get());
         },
         CanvasCondition::noLog, "plan.events.jsonl: it is not there", [](const StoppedHome&) {}},
        {"the first line spoilt",
         [](const StoppedHome& home, const std::string& log) { write(home.log(), "?" + log); },
         CanvasCondition::stopped, "tarvo canvas recover plan", recover},
        {"the first line gone",
         [](const StoppedHome& home, const std::string& log) {
             write(home.log(), log.substr(log.find('\n') + 1));
         },
         CanvasCondition::unreadable, "of the history (plan.events.jsonl) out of", moveAway}};
    for (const auto& [what, damage, condition, words, mend] : cases) {
        SCOPED_TRACE(what);
        const StoppedHome home(8'388'608, 0);
        const auto drawn = CanvasDocument::decode(StoppedHome::bytesOf(home.file(".excalidraw")))->elements;
        ASSERT_EQ(drawn.size(), 2U);
        damage(home, StoppedHome::bytesOf(home.log()));
        const auto before = home.tree();
        const auto verification = home.verification();
        EXPECT_FALSE(verification.isClean);
        for (const auto& each : {words, std::string("the copy that is left, with 2 elements"),
                                 "tarvo canvas migrate " + home.workspaceID.text()})
            EXPECT_NE(told(verification).find(each), std::string::npos) << each << " in\n"
                                                                        << told(verification);
        const auto survey = home.survey();
        EXPECT_EQ(survey.condition, condition);
        EXPECT_TRUE(survey.isFromScene);
        EXPECT_EQ(survey.listing().elementCount, 2);
        EXPECT_EQ(survey.projection.elements, drawn);
        ASSERT_TRUE(survey.scene());
        EXPECT_EQ(survey.scene()->elements, drawn);
        EXPECT_NE(survey.sceneNotice().find("scene file"), std::string::npos);
        EXPECT_EQ(home.tree(), before);

        mend(home);
        CanvasFileStore files(home.paths.canvases());
        const SystemClock clock;
        EXPECT_EQ(CanvasMigrator(files, clock, person).run(home.workspaceID, true).failures,
                  std::vector<CanvasMigrationFailure>{});
        EXPECT_TRUE(home.verification().isClean) << told(home.verification());
        EXPECT_FALSE(home.survey().isFromScene);
        EXPECT_EQ(home.survey().projection.elements, drawn);
    }

    // One that somebody put there has lost nothing, and is not in use yet either.
    const StoppedHome home(8'388'608, 0);
    write(home.file("-b.excalidraw"), StoppedHome::bytesOf(home.file(".excalidraw")));
    const CanvasCatalogue catalogue(home.paths, SystemClock());
    const auto dropped = CanvasVerification::of(catalogue, home.canvas("plan-b"));
    EXPECT_TRUE(dropped.isClean);
    EXPECT_NE(dropped.verdict.find("cannot be changed yet: tarvo canvas migrate"), std::string::npos)
        << dropped.verdict;
}

TEST(CanvasWorkshopTests, APathIsTakenForTheHostsOwnByWhereItLeads) {
    const StoppedHome home;
    const auto directory = home.file("").parent_path();
    fs::create_directories(home.paths.agentHomes() / "Ada");
    fs::create_directory_symlink(directory, home.home / "link");
    for (const auto& own : {home.log(), home.file("-new.excalidraw"), directory / "archive/x",
                            home.paths.audit(), home.home / "link" / "x", directory / ".." / ".." / "x"})
        EXPECT_TRUE(isAmongOwnFiles(own, home.paths)) << own;
    for (const auto& free : {home.home / "x", home.paths.state() / ".." / "x",
                             home.paths.agentHomes() / "Ada/x", home.home / "none" / "x", fs::path("x")})
        EXPECT_FALSE(isAmongOwnFiles(free, home.paths)) << free;
}

TEST(CanvasWorkshopTests, TheChronicleIsTheWholeStoryWithTheArchiveAndThePresentLogWithout) {
    const StoppedHome home;
    const auto read = [&](const CanvasChronicle::Range& range) {
        std::vector<std::int64_t> seqs;
        const auto troubles =
            CanvasChronicle::read(home.paths.canvases(), home.canvas(), range,
                                  [&](CanvasEvent&& event) { seqs.push_back(event.id.seq); });
        EXPECT_TRUE(troubles.empty());
        return seqs;
    };
    const auto all = read({.withArchive = true});
    ASSERT_EQ(all.size(), static_cast<std::size_t>(home.revision));
    for (std::size_t at = 0; at < all.size(); ++at) EXPECT_EQ(all[at], static_cast<std::int64_t>(at) + 1);
    EXPECT_EQ(read({}), (std::vector<std::int64_t>{home.revision - 1, home.revision}));
    EXPECT_EQ(read({.fromSeq = 3, .withArchive = true}).front(), 3);
}

TEST(CanvasWorkshopTests, ARecoveryCutsWhatWasToldAndLeavesTheSceneAlone) {
    const StoppedHome home;
    const auto sound = StoppedHome::bytesOf(home.log());
    const auto scene = StoppedHome::bytesOf(home.file(".excalidraw"));
    const SystemClock clock;
    EXPECT_FALSE(CanvasWorkshop(home.paths, clock).recover(home.canvas()));
    append(home.log(), "{}\n" + sound + "torn");
    const auto cut = CanvasLogCut::of(home.log(), *home.survey().stop);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->lineCount, 4U);
    const auto moved = CanvasWorkshop(home.paths, clock).recover(home.canvas());
    ASSERT_TRUE(moved) << moved.error();
    EXPECT_EQ(moved->byteCount, cut->byteCount);
    EXPECT_EQ(StoppedHome::bytesOf(*moved->url), "{}\n" + sound + "torn");
    EXPECT_EQ(StoppedHome::bytesOf(home.log()), sound);
    EXPECT_EQ(StoppedHome::bytesOf(home.file(".excalidraw")), scene);
    EXPECT_TRUE(home.verification().isClean) << told(home.verification());
}

TEST(CanvasWorkshopTests, WhatIsUndoneIsInTheSceneAndCanBeDoneAgain) {
    const StoppedHome home;
    const SystemClock clock;
    const auto shows = [&](const std::string& id) {
        return CanvasDocument::decode(StoppedHome::bytesOf(home.file(".excalidraw")))->element(id) != nullptr;
    };
    const auto transactions = home.undoable();
    ASSERT_FALSE(transactions.empty());
    EXPECT_EQ(transactions.back().kind, "create");
    EXPECT_EQ(transactions.back().actor, storedOwner);
    EXPECT_TRUE(transactions.back().isOrdinary());
    // The host's own making of the canvas is no work of a person or an agent.
    EXPECT_FALSE(transactions[1].isOrdinary());
    EXPECT_EQ(transactions[1].kind, "role");

    const auto undone =
        CanvasWorkshop(home.paths, clock).undo(home.canvas("THE plan"), transactions.back().id);
    ASSERT_TRUE(undone) << undone.error();
    EXPECT_EQ(undone->revision, home.revision + 1);
    EXPECT_EQ(undone->sceneTrouble, "");
    EXPECT_TRUE(undone->notices.empty()) << undone->notices.front();
    EXPECT_FALSE(shows("very-last"));
    const auto again = CanvasWorkshop(home.paths, clock).undo(home.canvas(), transactions.back().id);
    ASSERT_FALSE(again);
    EXPECT_NE(again.error().find("undone already"), std::string::npos);
    EXPECT_TRUE(home.undoable().back().isUndo);
    EXPECT_FALSE(home.undoable().back().isOrdinary());
    EXPECT_TRUE(CanvasWorkshop(home.paths, clock).undo(home.canvas(), undone->transactionID));
    EXPECT_TRUE(shows("very-last"));
    const auto unknown = CanvasWorkshop(home.paths, clock).undo(home.canvas(), UUID{});
    EXPECT_FALSE(unknown);

    EXPECT_TRUE(CanvasEngineSelectionStore{home.paths.canvases()}.write({}, home.workspaceID));
    EXPECT_EQ(home.survey().condition, CanvasCondition::logUnused);
    const auto before = home.tree();
    const auto refused = CanvasWorkshop(home.paths, clock).undo(home.canvas(), transactions.front().id);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("tarvo canvas migrate"), std::string::npos);
    EXPECT_EQ(home.tree(), before);
}

TEST(CanvasWorkshopTests, NothingIsDoneToACanvasWhoseMigrationWasInterrupted) {
    const StoppedHome home;
    const SystemClock clock;
    CanvasMigrationJournal journal;
    journal.workspaceID = home.workspaceID;
    journal.phase = CanvasMigrationPhase::seeding;
    journal.entries["plan"] = {
        .canvasID = "plan", .fingerprint = "0123456789abcdef", .state = CanvasMigrationJournal::Claimed{}};
    ASSERT_TRUE(CanvasMigrationJournalStore{home.paths.canvases()}.write(journal));
    const auto undone = CanvasWorkshop(home.paths, clock).undo(home.canvas(), home.undoable().back().id);
    ASSERT_FALSE(undone);
    EXPECT_NE(undone.error().find("tarvo canvas migrate"), std::string::npos);

    CanvasFileStore files(home.paths.canvases());
    CanvasStore store(files, clock);
    EventLogCanvases canvases(store, files, home.workspaceID, clock);
    ASSERT_EQ(canvases.list().size(), 1U);
    EXPECT_NE(canvases.list().front().trouble.find("tarvo canvas migrate"), std::string::npos);
    const auto sight = canvases.read("plan");
    ASSERT_TRUE(sight);
    EXPECT_NE(sight->trouble, "");
    const auto refused = canvases.submit("plan", {.operation = {CanvasOperation::DeleteElements{{"last"}}},
                                                  .actor = person,
                                                  .expectedRevision = sight->state.revision,
                                                  .reason = "tidy up",
                                                  .actorWorkspaceID = home.workspaceID});
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("tarvo canvas migrate"), std::string::npos);
    EXPECT_EQ(canvases.read("plan")->state.revision, home.revision);
}

TEST(CanvasWorkshopTests, ACanvasIsFoundByIdTokenOrTitleAndChoicesAreListed) {
    const WorkspaceRecord here{*UUID::parse("00000000-0000-4000-8000-000000000001"), "Here", {}};
    const WorkspaceRecord there{*UUID::parse("00000000-0000-4000-8000-000000000002"), "There", {}};
    const std::vector<CanvasName> names = {{"a b", "Plan", here.id, here.name},
                                           {"second", "plan", there.id, there.name},
                                           {"third", "second", here.id, here.name},
                                           {"fourth", "Straße", here.id, here.name}};
    const auto find = [&](const std::string& name, std::optional<UUID> in = {}) {
        return CanvasNames::canvas(names, name, in);
    };
    EXPECT_EQ(find("a b"), 0U);
    EXPECT_EQ(find("a-b"), 0U);
    EXPECT_EQ(find("second"), 1U);
    EXPECT_EQ(find("second", here.id), 2U);
    EXPECT_EQ(find(" STRASSE "), 3U);
    EXPECT_EQ(find("plan", there.id), 1U);
    const auto ambiguous = find("Plan");
    ASSERT_FALSE(ambiguous);
    for (const auto* part : {"--workspace", "a b", "second", "There"})
        EXPECT_NE(ambiguous.error().find(part), std::string::npos) << part;
    EXPECT_EQ(ambiguous.error().find("third"), std::string::npos);
    EXPECT_FALSE(find("fourth", there.id));
    EXPECT_FALSE(find(""));
    EXPECT_EQ(CanvasNames::workspace({here, there}, "here"), here);
    EXPECT_EQ(CanvasNames::workspace({here, there}, there.id.lowerCaseText()), there);
    EXPECT_FALSE(CanvasNames::workspace({here, {there.id, "HERE", {}}}, "here"));
    EXPECT_FALSE(CanvasNames::workspace({}, "here"));
}

TEST(CanvasWorkshopTests, ReadersShareTheHostsLockAndEachHolderIsToldApart) {
    const TemporaryDirectory home;
    const auto path = home / "host.lock";
    const auto pid = std::to_string(::getpid());
    const auto refusal = [](const auto& lock) { return lock ? std::string() : lock.error(); };
    EXPECT_EQ(refusal(HostLock::share(path)), "");
    EXPECT_FALSE(fileExists(path));
    {
        const auto host = HostLock::take(path);
        ASSERT_TRUE(host);
        for (const auto& words : {refusal(HostLock::share(path)), refusal(HostLock::takeForWork(path))}) {
            EXPECT_NE(words.find("a host (process " + pid + ") is running"), std::string::npos) << words;
            EXPECT_NE(words.find("kill -TERM " + pid), std::string::npos) << words;
        }
    }
    const auto bytes = StoppedHome::bytesOf(path);
    {
        const auto one = HostLock::share(path);
        const auto other = HostLock::share(path);
        EXPECT_TRUE(one && other);
        EXPECT_NE(refusal(HostLock::take(path)).find("tarvo command"), std::string::npos);
        EXPECT_EQ(StoppedHome::bytesOf(path), bytes);
    }
    const auto work = HostLock::takeForWork(path);
    ASSERT_TRUE(work);
    EXPECT_NE(refusal(HostLock::take(path)).find("tarvo command (process " + pid + ")"), std::string::npos);
    EXPECT_NE(refusal(HostLock::share(path)).find("tarvo command"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
