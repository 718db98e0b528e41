#include "Providers/LiveFileSnapshot.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

TEST(LiveFileSnapshotTests, TellsWhatEachNameIsAndReadsThroughLinksThatStayInside) {
    const TemporaryDirectory root;
    ASSERT_TRUE(writeFileAtomically(root / "text", "grüezi"));
    ASSERT_TRUE(writeFileAtomically(root / "latin",
                                    "gr\xFC"
                                    "ezi"));
    ASSERT_TRUE(writeFileAtomically(root / "long", ""));
    fs::resize_file(root / "long", LiveFennimarkFileSystem::maxFileBytes + 1);
    ASSERT_TRUE(writeFileAtomically(root / "longest", ""));
    fs::resize_file(root / "longest", LiveFennimarkFileSystem::maxFileBytes);
    ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0600), 0);
    fs::create_directory(root / "directory");
    fs::create_symlink("text", root / "to text");
    fs::create_symlink("directory", root / "to directory");
    fs::create_symlink("fifo", root / "to fifo");
    fs::create_symlink("loop", root / "loop");
    using Text = std::optional<std::string>;
    const struct {
        std::string name;
        bool exists, isDirectory, isLink;
        Text text;
    } cases[] = {{"text", true, false, false, "grüezi"},
                 {"latin", true, false, false, Text()},
                 {"long", true, false, false, Text()},
                 {"fifo", true, false, false, Text()},
                 {"directory", true, true, false, Text()},
                 {"to text", true, false, true, "grüezi"},
                 {"to directory", true, true, true, Text()},
                 {"to fifo", true, false, true, Text()},
                 {"to outside", true, false, true, Text()},
                 {"way out/secret", true, false, false, Text()},
                 {"by a full path", true, false, true, "grüezi"},
                 {"loop", true, false, true, Text()},
                 {"none", false, false, false, Text()},
                 {"text/below", false, false, false, Text()},
                 {std::string("text\0x", 6), false, false, false, Text()}};
    const TemporaryDirectory outside;
    ASSERT_TRUE(writeFileAtomically(outside / "secret", "secret"));
    fs::create_symlink(outside / "secret", root / "to outside");
    fs::create_symlink(outside.path(), root / "way out");
    fs::create_symlink(root / "to text", root / "by a full path");
    const auto opened = RootDirectory::open(root.path()).value();
    const LiveFileSnapshot disk(opened);
    for (const auto& each : cases) {
        EXPECT_EQ(disk.fileExists(root / each.name), each.exists) << each.name;
        EXPECT_EQ(disk.directoryExists(root / each.name), each.isDirectory) << each.name;
        EXPECT_EQ(disk.isSymlink(root / each.name), each.isLink) << each.name;
        EXPECT_EQ(disk.readFile(root / each.name), each.text) << each.name;
    }
    EXPECT_EQ(disk.readFile(root / "longest").value_or("").size(), LiveFennimarkFileSystem::maxFileBytes);
}

TEST(LiveFileSnapshotTests, KeepsToItsFirstLook) {
    const TemporaryDirectory root;
    ASSERT_TRUE(writeFileAtomically(root / "a", "then"));
    const auto opened = RootDirectory::open(root.path()).value();
    const LiveFileSnapshot then(opened);
    EXPECT_TRUE(then.fileExists(root / "a"));
    EXPECT_FALSE(then.fileExists(root / "b"));
    ASSERT_TRUE(writeFileAtomically(root / "a", "now"));
    ASSERT_TRUE(writeFileAtomically(root / "b", "now"));
    EXPECT_EQ(then.readFile(root / "a"), "then");
    EXPECT_EQ(then.readFile(root / "b"), std::nullopt);
    EXPECT_EQ(LiveFileSnapshot(opened).readFile(root / "b"), "now");
}

}  // namespace
}  // namespace tarvo
