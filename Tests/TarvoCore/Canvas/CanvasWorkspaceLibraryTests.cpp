#include "Canvas/CanvasWorkspaceLibrary.hpp"

#include <gtest/gtest.h>

#include <future>

#include "Platform/Files.hpp"
#include "SampleIDs.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

CanvasWorkspaceLibrary::New titled(std::string title) {
    return {.title = std::move(title), .agentProvenance = {}};
}

std::string titles(const CanvasWorkspaceLibrary& library) {
    std::string joined;
    for (const auto& record : library.records()) joined += record.sidecar.title + " ";
    return joined;
}

TEST(CanvasWorkspaceLibraryTests, CreatedCanvasesComeBackAtTheNextLoad) {
    const TemporaryDirectory root;
    CanvasFileStore store(root.path());
    CanvasWorkspaceLibrary library(store, workspace);
    const auto first = library.create(titled(" "), {1});
    const auto second = library.create(titled("Second"), {2});
    EXPECT_EQ(titles(library), "Second Untitled Canvas ");
    EXPECT_EQ(library.selectedID(), second);
    EXPECT_EQ(library.record(first)->sidecar.grants.at("local-operator"), CanvasRole::owner);
    EXPECT_TRUE(library.lastWrite(first)->get());
    CanvasWorkspaceLibrary other(store, workspace);
    other.load();
    EXPECT_EQ(other.records(), library.records());
    EXPECT_EQ(other.selectedID(), second);
    EXPECT_TRUE(other.select(first));
    EXPECT_FALSE(other.select("none"));
    other.load();
    EXPECT_EQ(other.selectedID(), first) << "a selection outlives the load";
}

TEST(CanvasWorkspaceLibraryTests, DeletingMovesTheSelectionToTheNeighbour) {
    const TemporaryDirectory root;
    CanvasFileStore store(root.path());
    CanvasWorkspaceLibrary library(store, workspace);
    const auto a = library.create(titled("a"), {3});
    const auto b = library.create(titled("b"), {2});
    const auto c = library.create(titled("c"), {1});
    library.select(b);
    EXPECT_TRUE(library.remove(b));
    EXPECT_EQ(library.selectedID(), c);
    EXPECT_TRUE(library.remove(c));
    EXPECT_EQ(library.selectedID(), a);
    EXPECT_TRUE(library.remove(a));
    EXPECT_EQ(library.selectedID(), std::nullopt);
    EXPECT_FALSE(library.remove(a));
    library.load();
    EXPECT_TRUE(library.records().empty());
}

TEST(CanvasWorkspaceLibraryTests, TellsWhatIsOnItsWayToTheDisk) {
    const TemporaryDirectory root;
    CanvasFileStore store(root.path());
    CanvasWorkspaceLibrary library(store, workspace);
    std::promise<void> gate;
    store.enqueueWrite([&] { gate.get_future().wait(); });
    const auto kept = library.create(titled("kept"), {1});
    const auto gone = library.create(titled("gone"), {2});
    library.remove(gone);
    EXPECT_EQ(library.pendingWrites(), (std::set{kept, gone}));
    EXPECT_EQ(library.pendingDeletes(), std::set{gone});
    gate.set_value();
    store.waitForPendingWrites();
    EXPECT_TRUE(library.pendingWrites().empty());
    EXPECT_TRUE(library.pendingDeletes().empty());
}

TEST(CanvasWorkspaceLibraryTests, AFailedSaveReachesWhoeverAsks) {
    const TemporaryDirectory root;
    CanvasFileStore store(root / "canvas");
    ASSERT_TRUE(writeFileAtomically(root / "canvas", "in the way"));
    CanvasWorkspaceLibrary library(store, workspace);
    const auto id = library.create(titled("a"), {1});
    EXPECT_FALSE(library.lastWrite(id)->get());
    EXPECT_EQ(library.lastWrite("other"), std::nullopt);
}

TEST(CanvasWorkspaceLibraryTests, ChangesAreSavedAndRefusalsKept) {
    const TemporaryDirectory root;
    CanvasFileStore store(root.path());
    CanvasWorkspaceLibrary library(store, workspace);
    const auto old = library.create(titled("old"), {1});
    library.create(titled("new"), {2});
    const CanvasApplyOutcome conflict{CanvasApplyOutcome::Conflict{3, 2}};
    EXPECT_FALSE(library.absorb(old, conflict, {3}));
    EXPECT_EQ(library.lastRefusal(), conflict);
    CanvasState state;
    state.revision = 7;
    EXPECT_TRUE(library.absorb(old, {CanvasApplyOutcome::Applied{state, {}}}, {4}));
    EXPECT_EQ(library.lastRefusal(), std::nullopt);
    EXPECT_EQ(titles(library), "old new ");
    EXPECT_FALSE(library.change(old, [](CanvasRecord&) { return false; }));
    EXPECT_FALSE(library.change("none", [](CanvasRecord&) { return true; }));
    library.load();
    EXPECT_EQ(library.record(old)->sidecar.revision, 7);
}

TEST(CanvasWorkspaceLibraryTests, WithoutAWorkspaceNothingTouchesTheDisk) {
    const TemporaryDirectory root;
    CanvasFileStore store(root.path());
    CanvasWorkspaceLibrary library(store, std::nullopt);
    const auto id = library.create(titled("a"), {1});
    library.load();
    EXPECT_NE(library.record(id), nullptr);
    EXPECT_TRUE(library.remove(id));
    EXPECT_EQ(library.lastWrite(id), std::nullopt);
    EXPECT_TRUE(std::filesystem::is_empty(root.path()));
}

}  // namespace
}  // namespace tarvo
