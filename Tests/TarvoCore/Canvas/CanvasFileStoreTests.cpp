#include "Canvas/CanvasFileStore.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Canvas/CanvasScenes.hpp"
#include "Platform/Files.hpp"
#include "SampleIDs.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using scenes::owner;
constexpr std::string_view emptyScene = R"({"type":"excalidraw","elements":[]})";

CanvasRecord record(std::string id, std::string title = "T", std::int64_t updatedAtMS = 1) {
    return CanvasRecord::create({.id = std::move(id),
                                 .title = std::move(title),
                                 .owner = owner,
                                 .createdAtMS = {updatedAtMS},
                                 .agentProvenance = {}});
}

class CanvasFileStoreTests : public ::testing::Test {
  protected:
    void write(const std::string& name, std::string_view text) const {
        ASSERT_TRUE(createDirectories((directory / name).parent_path()));
        ASSERT_TRUE(writeFileAtomically(directory / name, text));
    }
    std::string content(const std::string& name) const {
        return readFile(directory / name, 1 << 20).value_or("(unreadable)");
    }
    std::string names(const std::string& below = ".") const {
        std::string joined;
        for (const auto& entry : listDirectory(directory / below).value_or(std::vector<DirectoryEntry>{}))
            joined += entry.name + " ";
        return joined;
    }
    std::string loadedTitles() const {
        std::string titles;
        for (const auto& loaded : store.load(workspace, owner)) titles += loaded.sidecar.title + " ";
        return titles;
    }

    TemporaryDirectory root;
    std::filesystem::path directory = root / workspace.text();
    CanvasFileStore store{root.path()};
};

TEST_F(CanvasFileStoreTests, WhatWasSavedIsLoadedNewestFirst) {
    auto first = record("My Canvas!", "b", 5);
    CanvasElement element;
    element.id = "e";
    element.type = "text";
    first.document.elements = {element};
    ASSERT_TRUE(store.save(first, workspace).get());
    ASSERT_TRUE(store.save(record("c2", "a", 5), workspace).get());
    ASSERT_TRUE(store.save(record("c3", "z", 6), workspace).get());
    EXPECT_EQ(names(),
              "My-Canvas.excalidraw My-Canvas.tarvo.json c2.excalidraw c2.tarvo.json c3.excalidraw "
              "c3.tarvo.json ");
    EXPECT_EQ(loadedTitles(), "z a b ");
    EXPECT_EQ(store.load(workspace, owner)[2], first);
    EXPECT_EQ(store.loadSidecar("My Canvas!", workspace), first.sidecar);
    EXPECT_TRUE(store.load(UUID{}, owner).empty());
}

TEST_F(CanvasFileStoreTests, OneBadFileNeverCostsTheOthers) {
    write("good.excalidraw", emptyScene);
    write("torn.excalidraw", emptyScene.substr(0, 20));
    write("library.excalidraw", R"({"type":"excalidrawlib"})");
    write("large.excalidraw", std::string(CanvasFileStore::maxSceneBytes + 1, ' '));
    write("other.txt", emptyScene);
    write("._good.excalidraw", emptyScene);
    write("dir.excalidraw/x", "");
    std::filesystem::create_symlink(directory / "good.excalidraw", directory / "link.excalidraw");
    ASSERT_EQ(::mkfifo((directory / "pipe.excalidraw").c_str(), 0600), 0);
    write("torn.tarvo.json", R"({"id":"torn","title":"Torn plan"})");
    EXPECT_EQ(loadedTitles(), "good ");
    // What is left out is told of, under the name that it goes by.
    std::string told;
    for (const auto& [sidecar, trouble] : store.read(workspace, owner).unreadable) {
        told += sidecar.title + " ";
        EXPECT_NE(trouble.find((directory / (sidecar.id + ".excalidraw")).native()), std::string::npos)
            << trouble;
    }
    EXPECT_EQ(told, "dir large library link pipe Torn plan ");
    EXPECT_EQ(content("torn.excalidraw"), emptyScene.substr(0, 20)) << "left in place";
}

TEST_F(CanvasFileStoreTests, ScenesComeUnderTheNameOfTheirId) {
    write("My Plan.excalidraw", emptyScene);
    write("a b.excalidraw", emptyScene);
    write("a-b.excalidraw", R"({"type":"excalidraw","version":7})");
    write("日本.excalidraw", emptyScene);
    EXPECT_EQ(loadedTitles().size(), std::string("My-Plan a-b ").size());
    EXPECT_EQ(names(), "My-Plan.excalidraw a b.excalidraw a-b.excalidraw 日本.excalidraw ");
    EXPECT_EQ(content("a-b.excalidraw"), R"({"type":"excalidraw","version":7})");
    EXPECT_EQ(CanvasFileStore::normalizedSceneURL(directory / "a b.excalidraw").error(),
              CanvasNameFault::nameTaken);
    EXPECT_EQ(CanvasFileStore::normalizedSceneURL(directory / "日本.excalidraw").error(),
              CanvasNameFault::unusableIdentifier);
    EXPECT_EQ(CanvasFileStore::normalizedSceneURL(directory / "no such.excalidraw").error(),
              CanvasNameFault::renameFailed);
}

TEST_F(CanvasFileStoreTests, AnUnreadableSidecarIsReplacedInMemoryUntilTheNextSave) {
    write("c.excalidraw", emptyScene);
    write("c.tarvo.json", "{\"id\":");
    const auto loaded = store.load(workspace, owner);
    ASSERT_EQ(loaded.size(), 1U);
    EXPECT_EQ(loaded[0].sidecar.grants, (std::map<std::string, CanvasRole>{{"o", CanvasRole::owner}}));
    EXPECT_GT(loaded[0].sidecar.updatedAtMS, Milliseconds{1'600'000'000'000}) << "the file's own time";
    EXPECT_EQ(content("c.tarvo.json"), "{\"id\":");
    EXPECT_TRUE(store.sidecarFault("c", workspace));
    ASSERT_TRUE(store.save(loaded[0], workspace).get());
    EXPECT_EQ(store.loadSidecar("c", workspace), loaded[0].sidecar);
    EXPECT_FALSE(store.sidecarFault("c", workspace));
}

TEST_F(CanvasFileStoreTests, ACopyIsKeptOfASidecarThatCannotBeReadBeforeItIsWrittenOver) {
    const auto saved = [&](CanvasFileStore& by) {
        const auto written = by.saveSidecar(record("c").sidecar, workspace).get();
        EXPECT_TRUE(written);
        return written && written->sidecarCopy ? written->sidecarCopy->filename().native() : "";
    };
    write("c.tarvo.quarantine-1.json", "older");
    write("c.tarvo.json", "{\"id\":");
    EXPECT_EQ(saved(store), "c.tarvo.quarantine-2.json");
    EXPECT_EQ(saved(store), "") << "what the store wrote itself";
    write("c.tarvo.json", "{");
    EXPECT_EQ(saved(store), "c.tarvo.quarantine-3.json") << "edited meanwhile";
    write("c.tarvo.json", "{\"id\":");
    CanvasFileStore later(root.path());
    EXPECT_EQ(saved(later), "c.tarvo.quarantine-2.json") << "once for the same bytes";
    EXPECT_EQ(content("c.tarvo.quarantine-1.json"), "older");
    EXPECT_EQ(content("c.tarvo.quarantine-2.json"), "{\"id\":");
    EXPECT_EQ(content("c.tarvo.quarantine-3.json"), "{");
    EXPECT_EQ(names().find("quarantine-4"), std::string::npos);
    // They are no canvases, and go where their canvas goes.
    EXPECT_EQ(CanvasStoreLayout::canvasTokens(root.path(), workspace), std::vector<std::string>{"c"});
    ASSERT_TRUE(later.remove("c", workspace).get());
    EXPECT_EQ(names(), ".trash ");
    EXPECT_NE(names(".trash").find("c.tarvo.quarantine-3.json"), std::string::npos);
}

TEST_F(CanvasFileStoreTests, ASidecarCannotSpeakForAnotherCanvas) {
    write("c.excalidraw", emptyScene);
    write("c.tarvo.json", R"({"id":"victim","title":"Copied","defaultRole":"owner"})");
    const auto loaded = store.load(workspace, owner);
    ASSERT_EQ(loaded.size(), 1U);
    EXPECT_EQ(loaded[0].sidecar.id, "c");
    EXPECT_EQ(loaded[0].sidecar.title, "Copied");
    EXPECT_EQ(loaded[0].sidecar.defaultRole, CanvasRole::commenter);
}

TEST_F(CanvasFileStoreTests, FailedSavesAreTold) {
    EXPECT_EQ(store.save(record("..."), workspace).get().error().message(),
              "canvas id \"...\" cannot be expressed as a path component");

    auto unspeakable = record("c");
    CanvasElement element;
    element.x = 1e308 * 10;
    unspeakable.document.elements = {element};
    EXPECT_EQ(store.save(unspeakable, workspace).get().error().message(),
              "the canvas holds a number that is not finite");

    auto large = record("c");
    large.document.files = JSONObject{{"f", std::string(CanvasFileStore::maxSceneBytes, 'x')}};
    EXPECT_TRUE(std::holds_alternative<CanvasWriteFailure::SceneTooLarge>(
        store.save(large, workspace).get().error().reason));
    EXPECT_FALSE(directoryExists(directory)) << "nothing was begun";

    write("c.tarvo.json/x", "");
    const auto blocked = store.save(record("c"), workspace).get();
    ASSERT_FALSE(blocked);
    EXPECT_TRUE(std::holds_alternative<CanvasWriteFailure::SidecarNotKept>(blocked.error().reason))
        << blocked.error().message();
    EXPECT_EQ(names(), "c.tarvo.json ") << "what cannot be copied keeps the scene from being written too";
}

TEST_F(CanvasFileStoreTests, DeletedCanvasesGoToTheTrashWithTheirHistory) {
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(store.save(record("c", "round " + std::to_string(round)), workspace).get());
        write("c.events.jsonl", "log");
        write("archive/c.events-1-9.jsonl", "old log");
        write("d.events.jsonl", "other");
        ASSERT_TRUE(store.remove("c", workspace).get());
    }
    EXPECT_EQ(names(), ".trash archive d.events.jsonl ");
    EXPECT_EQ(names("archive"), "");
    EXPECT_EQ(names(".trash"),
              "2-c.events-1-9.jsonl 2-c.events.jsonl 2-c.excalidraw 2-c.tarvo.json c.events-1-9.jsonl "
              "c.events.jsonl c.excalidraw c.tarvo.json ");
    EXPECT_NE(content(".trash/c.tarvo.json").find("round 0"), std::string::npos);
    EXPECT_NE(content(".trash/2-c.tarvo.json").find("round 1"), std::string::npos);
    EXPECT_TRUE(store.remove("c", workspace).get()) << "gone is gone";
}

TEST_F(CanvasFileStoreTests, ADeletionThatFailsLeavesTheCanvasListed) {
    ASSERT_TRUE(store.save(record("c"), workspace).get());
    write(".trash", "a file in the way");
    EXPECT_FALSE(store.remove("c", workspace).get());
    EXPECT_EQ(loadedTitles(), "T ");
    EXPECT_FALSE(store.remove("!", workspace).get());
}

TEST_F(CanvasFileStoreTests, ADeletionThatStopsHalfWayTakesItselfBack) {
    const TemporaryDirectory elsewhere("/dev/shm");
    struct stat here {};
    struct stat there {};
    ASSERT_EQ(::stat(root.path().c_str(), &here), 0);
    ASSERT_EQ(::stat(elsewhere.path().c_str(), &there), 0);
    if (here.st_dev == there.st_dev) GTEST_SKIP() << "a file can be moved from anywhere to anywhere";
    ASSERT_TRUE(store.save(record("c"), workspace).get());
    write("c.events.jsonl", "log");
    write("c.snapshot.json", "snapshot");
    // No file is moved from one file system to another.
    ASSERT_TRUE(writeFileAtomically(elsewhere / "c.events-1-9.jsonl", "old log"));
    std::filesystem::create_directory_symlink(elsewhere.path(), directory / "archive");
    EXPECT_FALSE(store.remove("c", workspace).get());
    EXPECT_EQ(names(), ".trash archive c.events.jsonl c.excalidraw c.snapshot.json c.tarvo.json ");
    EXPECT_EQ(names(".trash"), "");
    EXPECT_EQ(loadedTitles(), "T ");
    std::filesystem::remove(directory / "archive");
    EXPECT_TRUE(store.remove("c", workspace).get());
    EXPECT_EQ(names(), ".trash ");
}

TEST_F(CanvasFileStoreTests, WritesRunInTheOrderTheyWereAskedFor) {
    std::mutex mutex;
    std::condition_variable opened;
    bool isOpen = false;
    store.enqueueWrite([&] {
        std::unique_lock lock(mutex);
        opened.wait(lock, [&] { return isOpen; });
    });
    for (int i = 0; i < 50; ++i) store.save(record("c", std::to_string(i)), workspace);
    const auto deletion = store.remove("c", workspace);
    const auto last = store.save(record("c", "last"), workspace);
    EXPECT_FALSE(store.drainPendingWrites(std::chrono::milliseconds(1)));
    {
        const std::lock_guard lock(mutex);
        isOpen = true;
    }
    opened.notify_one();
    store.waitForPendingWrites();
    EXPECT_TRUE(deletion.get() && last.get());
    EXPECT_TRUE(store.drainPendingWrites(std::chrono::milliseconds(0)));
    EXPECT_EQ(loadedTitles(), "last ");
    EXPECT_NE(content(".trash/c.tarvo.json").find("\"49\""), std::string::npos);
}

}  // namespace
}  // namespace tarvo
