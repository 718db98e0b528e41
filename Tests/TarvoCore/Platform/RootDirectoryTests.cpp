#include "Platform/RootDirectory.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "FileLooks.hpp"
#include "ForkedChild.hpp"
#include "RootDirectoryAccess.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Kind = RootDirectory::Kind;

template <class T>
int codeOf(const Result<T, FileError>& result) {
    return result ? 0 : result.error().code;
}

/// Both ways of staying beneath the directory keep the same promise.
class RootDirectoryTests : public testing::TestWithParam<bool> {
  protected:
    RootDirectoryTests() {
        fs::create_directories(project / "real");
        fs::create_directory(outside);
    }
    [[nodiscard]] RootDirectory open() const {
        return GetParam() ? RootDirectoryAccess::openWalking(project) : RootDirectory::open(project).value();
    }

    TemporaryDirectory directory;
    fs::path project = directory / "project";
    fs::path outside = directory / "outside";
};

INSTANTIATE_TEST_SUITE_P(Ways, RootDirectoryTests, testing::Values(false, true),
                         [](const auto& way) { return way.param ? "Walk" : "Kernel"; });

TEST_P(RootDirectoryTests, WritesReadsLinksAndRemovesBeneathIt) {
    const auto root = open();
    EXPECT_EQ(root.createDirectories("a/b/c/"), true);
    EXPECT_EQ(root.createDirectories("a/b/c"), false);
    EXPECT_EQ(root.createDirectories("."), false);
    const std::string bytes("a\0b\xFF\n", 5);
    for (const auto& text : {std::string(), bytes, std::string(100'000, 'x')}) {
        ASSERT_TRUE(root.write("a/b/f", text));
        EXPECT_EQ(root.read("./a//b/../b/f", text.size()), text);
    }
    EXPECT_EQ(codeOf(root.read("a/b/f", 99'999)), EFBIG);
    ASSERT_TRUE(root.write("top", "t"));
    EXPECT_EQ(tarvo::readFile(project / "top", plenty), "t");
    ASSERT_TRUE(root.write(std::string(255, 'n'), "x"));

    ASSERT_TRUE(root.link("a/l", "b/f"));
    ASSERT_TRUE(root.link("a/l", "nowhere"));
    ASSERT_TRUE(root.link("top", "a"));
    EXPECT_EQ(root.readLink("a/l"), fs::path("nowhere"));
    EXPECT_EQ(codeOf(root.readLink("a/b/f")), EINVAL);
    EXPECT_EQ(codeOf(root.readLink("a/none")), ENOENT);
    EXPECT_EQ(codeOf(root.link("a/b", "x")), EISDIR);

    const struct {
        const char* name;
        Kind kind;
    } kinds[] = {{".", Kind::directory},   {"a/b", Kind::directory},  {"a/b/f", Kind::file},
                 {"a/l", Kind::link},      {"top", Kind::link},       {"none", Kind::missing},
                 {"no/no", Kind::missing}, {"a/b/f/x", Kind::missing}};
    for (const auto& each : kinds) EXPECT_EQ(root.kind(each.name), each.kind) << each.name;

    ASSERT_TRUE(root.remove("a/l"));
    EXPECT_EQ(codeOf(root.remove("a/l")), ENOENT);
    EXPECT_EQ(codeOf(root.remove("a/b")), EISDIR);
    EXPECT_EQ(entryCount(project / "a"), 1U);
    EXPECT_EQ(entryCount(project / "a/b"), 2U);
}

TEST_P(RootDirectoryTests, NothingLeadsOutAndNoLinkIsFollowed) {
    ASSERT_TRUE(writeFileAtomically(outside / "secret", "s"));
    fs::create_symlink(outside, project / "out");
    fs::create_symlink("real", project / "in");
    fs::create_symlink("../../outside", project / "real/deep");
    fs::create_symlink("loop", project / "loop");
    ASSERT_TRUE(writeFileAtomically(project / "file", ""));
    const auto root = open();
    const struct {
        fs::path name;
        int code;
    } cases[] = {{"../outside/secret", EXDEV},
                 {"real/../../outside/secret", EXDEV},
                 {outside / "secret", EXDEV},
                 {"out/secret", ELOOP},
                 {"in/x", ELOOP},
                 {"real/deep/secret", ELOOP},
                 {"loop/x", ELOOP},
                 {std::string("a\0b", 3), EINVAL},
                 {std::string(300, 'n') + "/x", ENAMETOOLONG}};
    for (const auto& each : cases) {
        EXPECT_EQ(codeOf(root.read(each.name, plenty)), each.code) << each.name;
        EXPECT_EQ(codeOf(root.kind(each.name)), each.code) << each.name;
        EXPECT_EQ(codeOf(root.readLink(each.name)), each.code) << each.name;
        EXPECT_EQ(codeOf(root.write(each.name, "x")), each.code) << each.name;
        EXPECT_EQ(codeOf(root.link(each.name, "x")), each.code) << each.name;
        EXPECT_EQ(codeOf(root.remove(each.name)), each.code) << each.name;
        EXPECT_EQ(codeOf(root.createDirectories(each.name)), each.code) << each.name;
    }
    for (const auto* link : {"out", "in", "loop"}) {
        EXPECT_EQ(codeOf(root.read(link, plenty)), ELOOP);
        EXPECT_EQ(codeOf(root.createDirectories(link)), ELOOP);
    }
    for (const auto* below : {"file", "file/x", "file/x/y"})
        EXPECT_EQ(codeOf(root.createDirectories(below)), ENOTDIR) << below;
    EXPECT_EQ(codeOf(root.write("file/x", "")), ENOTDIR);
    EXPECT_EQ(codeOf(root.write("none/x", "")), ENOENT);
    for (const auto* taken : {"real", "."}) EXPECT_EQ(codeOf(root.write(taken, "")), EISDIR);
    EXPECT_EQ(entryCount(outside), 1U);
    EXPECT_EQ(entryCount(project), 5U);

    ASSERT_TRUE(root.write("out", "now a file"));
    EXPECT_EQ(root.read("out", plenty), "now a file");
    EXPECT_EQ(entryCount(outside), 1U);
    EXPECT_EQ(root.write("in/x", "").error().message(),
              "cannot create " + (project / "in/x").native() + ": Too many levels of symbolic links");
}

TEST_P(RootDirectoryTests, ReadsRegularFilesOnlyAndNeverWaits) {
    ASSERT_EQ(::mkfifo((project / "fifo").c_str(), 0600), 0);
    const auto socketPath = project / "socket";
    const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.native().copy(address.sun_path, sizeof address.sun_path - 1), 107U);
    ASSERT_EQ(::bind(socket.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const auto root = open();
    for (const auto* name : {"fifo", "socket"}) {
        EXPECT_EQ(codeOf(root.read(name, plenty)), ENOTSUP) << name;
        EXPECT_EQ(root.kind(name), Kind::other) << name;
    }
    EXPECT_EQ(codeOf(root.read("real", plenty)), EISDIR);
}

TEST_P(RootDirectoryTests, AReplacedFileHandsItsPermissionsOnAndANewOneObeysTheUmask) {
    EXPECT_TRUE(holdsInForkedChild([&] {
        ::umask(027);
        const auto root = open();
        bool good = root.write("f", "1") && modeOf(project / "f") == 0640;
        for (const mode_t mode : {0600U, 0777U, 0444U}) {
            ::chmod((project / "f").c_str(), mode);
            good = good && root.write("f", "2") && modeOf(project / "f") == mode;
        }
        // A link's own permissions say nothing about who may read what replaces it.
        fs::create_symlink("f", project / "l");
        return good && root.write("l", "3") && modeOf(project / "l") == 0640 && root.read("f", plenty) == "2";
    }));
}

TEST_P(RootDirectoryTests, AFailedWriteLeavesTheOldFileAndNothingElse) {
    EXPECT_TRUE(holdsInForkedChild([&] {
        const auto root = open();
        if (!root.write("f", "old")) return false;
        limitFileSize(1000);
        return codeOf(root.write("f", std::string(5000, 'x'))) == EFBIG && root.read("f", plenty) == "old";
    }));
    EXPECT_EQ(entryCount(project), 2U);
}

TEST_P(RootDirectoryTests, ReplacesOnlyWhatWasSeen) {
    const auto root = open();
    const auto attempt = [&](const char* name, const RootDirectory::Sight& seen) {
        const int code = codeOf(root.write(name, "ours", 0644, seen));
        EXPECT_EQ(codeOf(root.link(name, "ours", seen)), ESTALE);
        return code;
    };
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"rewritten in place", [&] { std::fclose(std::fopen((project / "f").c_str(), "w")); }},
        {"replaced by the same text", [&] { ASSERT_TRUE(root.write("f", "text")); }},
        {"other rights", [&] { ::chmod((project / "f").c_str(), 0600); }},
        {"removed", [&] { ASSERT_TRUE(root.remove("f")); }},
        {"replaced by a link", [&] { ASSERT_TRUE(root.link("f", "real")); }},
        {"replaced by a directory",
         [&] {
             ASSERT_TRUE(root.remove("f"));
             ASSERT_TRUE(root.createDirectories("f"));
         }},
    };
    for (const auto& [what, change] : changes) {
        ASSERT_TRUE(root.write("f", "text"));
        const auto seen = root.openFile("f").value().sight();
        EXPECT_EQ(seen, root.look("f"));
        change();
        const auto changed = root.look("f").value();
        EXPECT_NE(attempt("f", seen), 0) << what;
        EXPECT_EQ(root.look("f"), changed) << what;
        fs::remove_all(project / "f");
    }
    const auto missing = root.look("f").value();
    EXPECT_EQ(missing, RootDirectory::Sight{});
    EXPECT_EQ(attempt("f", missing), 0);
    EXPECT_EQ(attempt("f", missing), ESTALE);
    EXPECT_EQ(attempt("f", root.look("f").value()), 0);
    EXPECT_EQ(root.read("f", plenty), "ours");
    EXPECT_EQ(entryCount(project), 2U);
}

TEST_P(RootDirectoryTests, ADirectoryThatBecomesALinkMeanwhileLetsNothingOut) {
    const auto root = open();
    fs::create_symlink(outside, project / "link");
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        const auto real = project / "real";
        const auto link = project / "link";
        while (!done) ::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
    });
    int written = 0;
    int refused = 0;
    std::set<int> codes;
    const auto start = std::chrono::steady_clock::now();
    const auto isOver = [&] {
        const auto passed = std::chrono::steady_clock::now() - start;
        return passed > std::chrono::milliseconds(written > 0 && refused > 0 ? 400 : 10'000);
    };
    while (!isOver()) {
        for (const int code : {codeOf(root.createDirectories("real/a/b")), codeOf(root.write("real/f", "x")),
                               codeOf(root.write("real/a/b/f", "x")), codeOf(root.link("real/l", "x")),
                               codeOf(root.remove("real/f"))}) {
            codes.insert(code);
            ++(code == 0 ? written : refused);
        }
    }
    done = true;
    swapper.join();
    EXPECT_EQ(entryCount(outside), 0U);
    EXPECT_GT(written, 0);
    EXPECT_GT(refused, 0);
    // Between two looks the link may have become the directory again.
    for (const int code : codes)
        EXPECT_TRUE(code == 0 || code == ELOOP || code == ENOENT || code == ENOTDIR) << code;
}

TEST(RootDirectoryOpenTests, WalksWhereTheKernelDoesNotHelp) {
    const TemporaryDirectory directory;
    EXPECT_FALSE(RootDirectoryAccess::walks(RootDirectory::open(directory.path()).value()));
    for (const int code : {ENOSYS, EPERM}) {
        EXPECT_TRUE(holdsInForkedChild([&] {
            if (!refuseSystemCall(SYS_openat2, code)) return false;
            const auto root = RootDirectory::open(directory.path());
            return root && RootDirectoryAccess::walks(*root) && root->createDirectories("a/b") &&
                   root->write("a/b/f", "x") && root->read("a/b/f", plenty) == "x";
        }));
    }
}

TEST(RootDirectoryOpenTests, FollowsLinksToItselfAndStaysWithTheDirectoryItOpened) {
    const TemporaryDirectory directory;
    fs::create_directory(directory / "real");
    fs::create_symlink("real", directory / "link");
    ASSERT_TRUE(writeFileAtomically(directory / "file", ""));
    const auto root = RootDirectory::open(directory / "link/").value();
    EXPECT_EQ(root.path(), directory / "link");
    fs::rename(directory / "real", directory / "moved");
    ASSERT_TRUE(root.write("f", "x"));
    EXPECT_TRUE(fileExists(directory / "moved/f"));
    EXPECT_EQ(codeOf(RootDirectory::open(directory / "none")), ENOENT);
    EXPECT_EQ(codeOf(RootDirectory::open(directory / "file")), ENOTDIR);
    EXPECT_EQ(codeOf(RootDirectory::open(std::string("a\0", 2))), EINVAL);
}

TEST(RootDirectoryOpenTests, TellsWhichPathsLieBeneath) {
    const TemporaryDirectory directory;
    const auto root = RootDirectory::open(directory.path()).value();
    const auto base = directory.path().native();
    EXPECT_EQ(root.relative(base + "/a/b.md"), fs::path("a/b.md"));
    EXPECT_EQ(root.relative(base + "//a/./x/../b/"), fs::path("a/b"));
    EXPECT_EQ(root.relative("/x/.." + base + "/a"), fs::path("a"));
    EXPECT_EQ(root.relative(base), fs::path("."));
    for (const auto& path : {base + "x/a", base + "/../a", std::string("a"), std::string("/"), std::string()})
        EXPECT_EQ(root.relative(path), std::nullopt) << path;
    EXPECT_EQ(RootDirectory::open("/").value().relative("/etc/x"), fs::path("etc/x"));
}

}  // namespace
}  // namespace tarvo
