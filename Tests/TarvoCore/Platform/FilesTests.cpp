#include "Platform/Files.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "FileLooks.hpp"
#include "ForkedChild.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

std::string content(const fs::path& path) {
    return readFile(path, plenty).value_or("(unreadable)");
}

TEST(FilesTests, ReadsWhatWasWrittenIncludingNulBytes) {
    const TemporaryDirectory directory;
    const std::string bytes("a\0b\xFF\n", 5);
    for (const auto& text : {std::string(), bytes, std::string(100'000, 'x')}) {
        ASSERT_TRUE(writeFileAtomically(directory / "f", text));
        EXPECT_EQ(readFile(directory / "f", text.size()), text);
    }
    EXPECT_EQ(entryCount(directory.path()), 1U);
}

TEST(FilesTests, ReadRefusesMoreThanTheLimit) {
    const TemporaryDirectory directory;
    ASSERT_TRUE(writeFileAtomically(directory / "f", "12345"));
    EXPECT_EQ(readFile(directory / "f", 4).error().code, EFBIG);
    EXPECT_EQ(readFile(directory / "f", 5), "12345");
    // The kernel says such files are empty, so the limit must hold while reading too.
    EXPECT_EQ(readFile("/proc/self/maps", 10).error().code, EFBIG);
    EXPECT_GT(readFile("/proc/self/maps", plenty).value().size(), 100U);
}

TEST(FilesTests, ReadRefusesWhatIsNoRegularFileWithoutBlocking) {
    const TemporaryDirectory directory;
    ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
    fs::create_symlink("fifo", directory / "link");
    fs::create_symlink("loop", directory / "loop");
    const struct {
        fs::path path;
        int code;
    } cases[] = {{directory.path(), EISDIR},
                 {directory / "fifo", ENOTSUP},
                 {directory / "link", ENOTSUP},
                 {directory / "loop", ELOOP},
                 {"/dev/zero", ENOTSUP},
                 {directory / "missing", ENOENT},
                 {"", ENOENT},
                 {directory / std::string(300, 'n'), ENAMETOOLONG},
                 {directory / std::string("a\0b", 3), EINVAL}};
    for (const auto& each : cases) {
        const auto result = readFile(each.path, plenty);
        ASSERT_FALSE(result) << each.path;
        EXPECT_EQ(result.error().code, each.code) << each.path;
        EXPECT_EQ(result.error().path, each.path.native());
    }
    EXPECT_EQ(readFile("/no/such", plenty).error().message(),
              "cannot open /no/such: No such file or directory");
}

TEST(FilesTests, SecretsKeepTheirModeUnderAnyUmaskAndOthersObeyIt) {
    const TemporaryDirectory directory;
    EXPECT_TRUE(holdsInForkedChild([&] {
        ::umask(0);
        bool good = writeFileAtomically(directory / "a", "x", 0600) && modeOf(directory / "a") == 0600;
        ::umask(0277);
        good = good && writeFileAtomically(directory / "b", "x", 0600) && modeOf(directory / "b") == 0600;
        ::umask(0027);
        return good && writeFileAtomically(directory / "a", "x") && modeOf(directory / "a") == 0640;
    }));
}

TEST(FilesTests, AWriteReplacesALinkAndLeavesItsTarget) {
    const TemporaryDirectory directory;
    ASSERT_TRUE(writeFileAtomically(directory / "target", "old"));
    fs::create_symlink("target", directory / "link");
    ASSERT_TRUE(writeFileAtomically(directory / "link", "new"));
    EXPECT_FALSE(fs::is_symlink(directory / "link"));
    EXPECT_EQ(content(directory / "link"), "new");
    EXPECT_EQ(content(directory / "target"), "old");
}

TEST(FilesTests, AFailedWriteLeavesTheOldFileAndNothingElse) {
    const TemporaryDirectory directory;
    ASSERT_TRUE(writeFileAtomically(directory / "f", "old"));
    EXPECT_TRUE(holdsInForkedChild([&] {
        limitFileSize(1000);
        const auto result = writeFileAtomically(directory / "f", std::string(5000, 'x'));
        return !result && result.error().code == EFBIG && result.error().action == "write";
    }));
    EXPECT_EQ(content(directory / "f"), "old");
    EXPECT_EQ(entryCount(directory.path()), 1U);

    ASSERT_TRUE(createDirectories(directory / "taken"));
    EXPECT_EQ(writeFileAtomically(directory / "taken", "x").error().code, EISDIR);
    EXPECT_FALSE(writeFileAtomically(directory / "taken/", "x"));
    EXPECT_EQ(entryCount(directory.path()), 2U);
    EXPECT_EQ(entryCount(directory / "taken"), 0U);

    EXPECT_EQ(writeFileAtomically(directory / "f/below", "x").error().code, ENOTDIR);
    EXPECT_EQ(writeFileAtomically(directory / "no/f", "x").error().code, ENOENT);
    EXPECT_EQ(writeFileAtomically(directory / std::string("a\0b", 3), "x").error().code, EINVAL);
    EXPECT_FALSE(fileExists(directory / "a"));
}

TEST(FilesTests, WritesNamesOfTheGreatestLength) {
    const TemporaryDirectory directory;
    const auto path = directory / std::string(255, 'n');
    ASSERT_TRUE(writeFileAtomically(path, "x"));
    EXPECT_EQ(content(path), "x");
}

TEST(FilesTests, CreatesMissingParentsAndRefusesAFileInTheWay) {
    const TemporaryDirectory directory;
    ASSERT_TRUE(createDirectories(directory / "a/b/c", 0700));
    EXPECT_EQ(modeOf(directory / "a"), 0700U);
    EXPECT_TRUE(createDirectories(directory / "a/b/c/"));
    EXPECT_EQ(modeOf(directory / "a/b/c"), 0700U);
    fs::create_symlink("a", directory / "link");
    EXPECT_TRUE(createDirectories(directory / "link/d"));
    EXPECT_TRUE(directoryExists(directory / "a/d"));

    ASSERT_TRUE(writeFileAtomically(directory / "f", ""));
    EXPECT_EQ(createDirectories(directory / "f").error().code, ENOTDIR);
    EXPECT_EQ(createDirectories(directory / "f/g/h").error().code, ENOTDIR);
    EXPECT_EQ(createDirectories("").error().code, ENOENT);
    std::string deep = directory.path().native();
    for (int i = 0; i < 5000; ++i) deep += "/d";
    EXPECT_EQ(createDirectories(deep).error().code, ENAMETOOLONG);
}

TEST(FilesTests, ListsNamesInByteOrderAndDoesNotFollowLinks) {
    const TemporaryDirectory directory;
    for (const char* name : {"b", "B", ".hidden", "\xC3\xA9"}) {
        ASSERT_TRUE(writeFileAtomically(directory / name, ""));
    }
    ASSERT_TRUE(createDirectories(directory / "d"));
    fs::create_symlink("d", directory / "link");
    ASSERT_EQ(::mkfifo((directory / "p").c_str(), 0600), 0);
    const std::vector<DirectoryEntry> expected = {{".hidden", FileKind::file}, {"B", FileKind::file},
                                                  {"b", FileKind::file},       {"d", FileKind::directory},
                                                  {"link", FileKind::other},   {"p", FileKind::other},
                                                  {"\xC3\xA9", FileKind::file}};
    EXPECT_EQ(listDirectory(directory.path()), expected);
    EXPECT_EQ(listDirectory(directory / "b").error().code, ENOTDIR);
    EXPECT_EQ(listDirectory(directory / "missing").error().code, ENOENT);
}

TEST(FilesTests, RemovesAndRenamesNamesNotTargets) {
    const TemporaryDirectory directory;
    ASSERT_TRUE(writeFileAtomically(directory / "f", "x"));
    fs::create_symlink("f", directory / "link");
    EXPECT_TRUE(fileExists(directory / "link"));
    ASSERT_TRUE(removeFile(directory / "link"));
    EXPECT_TRUE(fileExists(directory / "f"));
    ASSERT_TRUE(renameFile(directory / "f", directory / "g"));
    EXPECT_FALSE(fileExists(directory / "f"));
    EXPECT_EQ(content(directory / "g"), "x");
    EXPECT_EQ(removeFile(directory / "f").error().code, ENOENT);
    EXPECT_EQ(removeFile(directory.path()).error().code, EISDIR);
    EXPECT_EQ(renameFile(directory / "f", directory / "g").error().code, ENOENT);
    EXPECT_FALSE(fileExists(directory.path()));
    EXPECT_FALSE(fileExists(directory / std::string("g\0", 2)));
}

}  // namespace
}  // namespace tarvo
