#include "Canvas/Events/CanvasStoreLayout.hpp"

#include <gtest/gtest.h>

#include "Platform/Files.hpp"
#include "SampleIDs.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using namespace CanvasStoreLayout;

TEST(CanvasStoreLayoutTests, PathsAreMadeOfSanitizedNames) {
    EXPECT_EQ(snapshotURL("/r", "My Canvas!", workspace),
              "/r/0F8FAD5B-D9CB-469F-A165-70867728950E/My-Canvas.snapshot.json");
    EXPECT_EQ(archiveURL("/r", "c", workspace, 1, 250),
              "/r/0F8FAD5B-D9CB-469F-A165-70867728950E/archive/c.events-1-250.jsonl");
    EXPECT_EQ(snapshotURL("/r", "..", workspace), std::nullopt);
    EXPECT_EQ(archiveURL("/r", "", workspace, 1, 2), std::nullopt);
}

TEST(CanvasStoreLayoutTests, OnlyRotatedLogsTellTheirFirstSeq) {
    const std::pair<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"c.events-1-250.jsonl", 1},
        {"c.events-17-x.jsonl", 17},
        {"c.events-1-2-3.jsonl", {}},
        {"c.events-1.jsonl", {}},
        {"c.events--2.jsonl", {}},
        {"c.events-1-.jsonl", {}},
        {"c.events-x-2.jsonl", {}},
        {"c.events-1 -2.jsonl", {}},
        {"d.events-1-2.jsonl", {}},
        {"c.events-1-2.jsonl.tmp", {}},
        {"c.events-.jsonl", {}},
        {"c.events.jsonl", {}},
        {"c.events-99999999999999999999-2.jsonl", {}},
    };
    for (const auto& [name, seq] : cases) EXPECT_EQ(firstSeq(name, "c"), seq) << name;
}

TEST(CanvasStoreLayoutTests, FindsTheHistoryOfOneCanvasAlone) {
    const TemporaryDirectory root;
    const auto directory = workspaceDirectory(root.path(), workspace);
    const auto archive = archiveDirectory(root.path(), workspace);
    ASSERT_TRUE(createDirectories(archive));
    for (const auto* name : {"c.events.jsonl", "c.snapshot.json", "c.events.quarantine-1.jsonl",
                             "c.excalidraw", "c.tarvo.json", "cc.events.jsonl", "c-2.events.jsonl"}) {
        ASSERT_TRUE(writeFileAtomically(directory / name, ""));
    }
    for (const auto* name :
         {"c.events-11-20.jsonl", "c.events-1-9.jsonl", "c.events-101-110.jsonl", "d.events-1-9.jsonl"}) {
        ASSERT_TRUE(writeFileAtomically(archive / name, "12345"));
    }
    const std::vector<std::filesystem::path> expected{
        directory / "c.events.jsonl",     directory / "c.events.quarantine-1.jsonl",
        directory / "c.snapshot.json",    archive / "c.events-1-9.jsonl",
        archive / "c.events-11-20.jsonl", archive / "c.events-101-110.jsonl",
    };
    EXPECT_EQ(historyFiles(root.path(), "c", workspace), expected);
    EXPECT_EQ(archiveFiles(root.path(), "c", workspace)[1],
              (ArchiveFile{archive / "c.events-11-20.jsonl", 11, 5, 20}));
    EXPECT_TRUE(historyFiles(root.path(), "none", workspace).empty());
    EXPECT_TRUE(historyFiles(root / "missing", "c", workspace).empty());
}

}  // namespace
}  // namespace tarvo
