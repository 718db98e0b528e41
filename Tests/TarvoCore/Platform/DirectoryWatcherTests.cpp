#include "Platform/DirectoryWatcher.hpp"

#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <thread>

#include "ForkedChild.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Event = DirectoryWatcher::Event;
using std::chrono::milliseconds;

/// What has happened by now.
Event sofar(DirectoryWatcher& watcher) {
    return watcher.wait(milliseconds(0));
}

void write(const fs::path& path) {
    ASSERT_TRUE(writeFileAtomically(path, "x"));
}

TEST(DirectoryWatcherTests, TellsEveryKindOfChangeOnceAndNothingElse) {
    const TemporaryDirectory directory;
    write(directory / "f");
    fs::create_directory(directory / "elsewhere");
    auto watcher = DirectoryWatcher::open().value();
    EXPECT_EQ(watcher.watch({{directory.path()}}), true);
    EXPECT_EQ(sofar(watcher), Event::timedOut);
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"replace", [&] { write(directory / "f"); }},
        {"write in place",
         [&] {
             fs::resize_file(directory / "f", 0), std::fclose(std::fopen((directory / "f").c_str(), "a"));
         }},
        {"rights", [&] { fs::permissions(directory / "f", fs::perms::owner_read); }},
        {"directory", [&] { fs::create_directory(directory / "d"); }},
        {"link", [&] { fs::create_symlink("f", directory / "l"); }},
        {"out", [&] { fs::rename(directory / "l", directory / "elsewhere/l"); }},
        {"in", [&] { fs::rename(directory / "elsewhere/l", directory / "l"); }},
        {"removed", [&] { fs::remove(directory / "l"); }},
        {"many",
         [&] {
             for (int i = 0; i < 200; ++i) write(directory / std::to_string(i));
         }},
    };
    for (const auto& [what, change] : changes) {
        change();
        EXPECT_EQ(sofar(watcher), Event::changed) << what;
        EXPECT_EQ(sofar(watcher), Event::timedOut) << what;
    }
    ASSERT_TRUE(readFile(directory / "f", 10));
    write(directory / "elsewhere/below");
    EXPECT_EQ(sofar(watcher), Event::timedOut);
}

TEST(DirectoryWatcherTests, CountsOnlyTheNamesItWasGiven) {
    const TemporaryDirectory directory;
    fs::create_directory_symlink(directory.path(), directory / "again");
    auto watcher = DirectoryWatcher::open().value();
    ASSERT_TRUE(watcher.watch({{directory.path(), {"a"}}, {directory / "again", {"b"}}}));
    write(directory / "c");
    EXPECT_EQ(watcher.wait(milliseconds(20)), Event::timedOut);
    for (const auto* name : {"a", "b"}) {
        write(directory / name);
        EXPECT_EQ(sofar(watcher), Event::changed) << name;
    }
    EXPECT_EQ(watcher.watch({{directory.path(), {"a"}}, {directory / "again"}}), false);
    write(directory / "c");
    EXPECT_EQ(sofar(watcher), Event::changed);
}

TEST(DirectoryWatcherTests, ANewSetReplacesTheOldAndSaysWhetherToLookAgain) {
    const TemporaryDirectory directory;
    for (const auto* name : {"a", "b", "c"}) fs::create_directory(directory / name);
    write(directory / "file");
    auto watcher = DirectoryWatcher::open().value();
    EXPECT_EQ(
        watcher.watch({{directory / "a"}, {directory / "b"}, {directory / "none"}, {directory / "file"}}),
        true);
    EXPECT_EQ(watcher.watch({{directory / "b"}}), false);
    EXPECT_EQ(watcher.watch({{directory / "c"}, {directory / "b"}}), true);
    write(directory / "a/f");
    EXPECT_EQ(sofar(watcher), Event::timedOut);
    write(directory / "b/f");
    EXPECT_EQ(sofar(watcher), Event::changed);
    // What happened before a call that keeps the directory is still told.
    write(directory / "b/f");
    EXPECT_EQ(watcher.watch({{directory / "b"}}), false);
    EXPECT_EQ(sofar(watcher), Event::changed);
}

TEST(DirectoryWatcherTests, FollowsThePathWhenTheDirectoryIsRemovedMovedOrReplacedAbove) {
    const TemporaryDirectory directory;
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"removed", [&] { fs::remove_all(directory / "a/b"); }},
        {"moved", [&] { fs::rename(directory / "a/b", directory / "a/c"); }},
        {"parent moved", [&] { fs::rename(directory / "a", directory / "x"); }}};
    for (const auto& [what, change] : changes) {
        fs::create_directories(directory / "a/b");
        auto watcher = DirectoryWatcher::open().value();
        const std::vector<WatchedDirectory> set = {
            {directory.path(), {"a"}}, {directory / "a", {"b"}}, {directory / "a/b"}};
        EXPECT_EQ(watcher.watch(set), true);
        change();
        EXPECT_EQ(sofar(watcher), Event::changed) << what;
        EXPECT_EQ(watcher.watch(set), false) << what;
        fs::create_directories(directory / "a/b");
        EXPECT_EQ(sofar(watcher), Event::changed) << what;
        EXPECT_EQ(watcher.watch(set), true) << what;
        EXPECT_EQ(sofar(watcher), Event::timedOut) << what;
        write(directory / "a/b/f");
        EXPECT_EQ(sofar(watcher), Event::changed) << what;
    }
}

TEST(DirectoryWatcherTests, AnOverflowCountsAsAChange) {
    const TemporaryDirectory directory;
    const auto limit = readFile("/proc/sys/fs/inotify/max_queued_events", 100);
    ASSERT_TRUE(limit);
    const int events = std::stoi(*limit);
    if (events > 50'000) GTEST_SKIP() << "the queue is too long to fill in a test";
    auto watcher = DirectoryWatcher::open().value();
    ASSERT_TRUE(watcher.watch({{directory.path(), {"wanted"}}}));
    write(directory / "f");
    EXPECT_EQ(sofar(watcher), Event::timedOut);
    // The kernel folds equal events that follow each other, so that two names take turns.
    write(directory / "g");
    for (int i = 0; i <= events; ++i)
        fs::permissions(directory / (i % 2 == 0 ? "f" : "g"), fs::perms::owner_all);
    EXPECT_EQ(sofar(watcher), Event::changed);
}

TEST(DirectoryWatcherTests, AStopOrAChangeEndsAWaitThatHasNoTimeout) {
    const TemporaryDirectory directory;
    auto watcher = DirectoryWatcher::open().value();
    ASSERT_TRUE(watcher.watch({{directory.path()}}));
    const FileDescriptor stop(::eventfd(0, EFD_CLOEXEC));
    std::thread writer([&] { write(directory / "f"); });
    EXPECT_EQ(watcher.wait(std::nullopt, stop.number()), Event::changed);
    writer.join();
    while (sofar(watcher) == Event::changed) {}
    std::thread stopper([&] { ::eventfd_write(stop.number(), 1); });
    EXPECT_EQ(watcher.wait(std::nullopt, stop.number()), Event::stopped);
    stopper.join();
    write(directory / "g");
    EXPECT_EQ(watcher.wait(milliseconds(1000), stop.number()), Event::stopped);
}

TEST(DirectoryWatcherTests, TellsWhichLimitOfTheSystemIsReached) {
    const TemporaryDirectory directory;
    EXPECT_TRUE(holdsInForkedChild([&] {
        auto watcher = DirectoryWatcher::open().value();
        if (!refuseSystemCall(SYS_inotify_add_watch, ENOSPC)) return false;
        const auto refused = watcher.watch({{directory.path()}});
        return !refused &&
               refused.error().message() == "cannot watch " + directory.path().native() +
                                                ": the system's limit of watched directories is reached "
                                                "(fs.inotify.max_user_watches)";
    }));
    EXPECT_TRUE(holdsInForkedChild([&] {
        if (!refuseSystemCall(SYS_inotify_init1, EMFILE)) return false;
        const auto refused = DirectoryWatcher::open();
        return !refused && refused.error().message() ==
                               "cannot watch for changes: the system's limit of watching programs is reached "
                               "(fs.inotify.max_user_instances)";
    }));
}

}  // namespace
}  // namespace tarvo
