#include "Configuration/LiveFennimarkFileSystem.hpp"

#include <gtest/gtest.h>

#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using Paths = std::vector<std::filesystem::path>;

TEST(LiveFennimarkFileSystemTests, ListingsAreSortedAndLeaveHiddenEntriesOut) {
    const TemporaryDirectory root;
    for (const auto* name : {"b.md", "a.md", ".hidden.md"})
        ASSERT_TRUE(writeFileAtomically(root / name, "x"));
    for (const auto* name : {"skills", "agents", ".git"}) ASSERT_TRUE(createDirectories(root / name));
    std::filesystem::create_directory_symlink(root / "agents", root / "link");
    const auto& disk = FennimarkFileSystem::live();
    EXPECT_EQ(disk.listFiles(root.path()), (Paths{root / "a.md", root / "b.md", root / "link"}));
    EXPECT_EQ(disk.listDirectories(root.path()), (Paths{root / "agents", root / "skills"}));
    EXPECT_EQ(disk.listFiles(root / "missing"), Paths{});
    EXPECT_EQ(disk.listFiles(root / "a.md"), Paths{});
}

TEST(LiveFennimarkFileSystemTests, ReadsTextAndNothingElse) {
    const TemporaryDirectory root;
    ASSERT_TRUE(writeFileAtomically(root / "good", "grüezi\n"));
    ASSERT_TRUE(writeFileAtomically(root / "bad", "a\xC3("));
    const auto& disk = FennimarkFileSystem::live();
    EXPECT_EQ(disk.readFile(root / "good"), "grüezi\n");
    EXPECT_EQ(disk.readFile(root / "bad"), std::nullopt);
    EXPECT_EQ(disk.readFile(root / "missing"), std::nullopt);
    EXPECT_EQ(disk.readFile(root.path()), std::nullopt);
}

TEST(LiveFennimarkFileSystemTests, TellsDirectoriesFromWhatElseExists) {
    const TemporaryDirectory root;
    ASSERT_TRUE(writeFileAtomically(root / "file", ""));
    const auto& disk = FennimarkFileSystem::live();
    EXPECT_TRUE(disk.directoryExists(root.path()));
    EXPECT_TRUE(disk.fileExists(root.path()));
    EXPECT_FALSE(disk.directoryExists(root / "file"));
    EXPECT_TRUE(disk.fileExists(root / "file"));
    EXPECT_TRUE(disk.markerExists(root / "file"));
    EXPECT_FALSE(disk.markerExists(root / "none"));
    std::filesystem::create_symlink("loop", root / "loop");
    std::filesystem::create_symlink("nowhere", root / "dangling");
    EXPECT_TRUE(disk.fileExists(root / "loop"));
    EXPECT_FALSE(disk.fileExists(root / "loop" / "below"));
    EXPECT_FALSE(disk.fileExists(root / "dangling"));
    EXPECT_FALSE(disk.fileExists(std::string((root / "file").native() + '\0' + "x")));
}

}  // namespace
}  // namespace tarvo
