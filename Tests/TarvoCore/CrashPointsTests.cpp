#include "CrashPoints.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <string>
#include <thread>

#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

/// Makes a file, writes it, renames it and removes another: on a thread of its own, telling it on a pipe.
bool replaceAndRemove(const TemporaryDirectory& directory, int pipe) {
    bool done = false;
    std::thread([&] {
        done = ::write(pipe, "x", 1) == 1 && writeFileAtomically(directory / "a", "new").has_value() &&
               removeFile(directory / "b").has_value();
    }).join();
    return done;
}

TEST(CrashPointsTests, AFaultHappensAtEachChangeOfAFileInTurn) {
    if (!canTakeCrashPoints) GTEST_SKIP();
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    for (const auto fault : {FileFault::kill, FileFault::diskFull}) {
        for (std::size_t number = 1; number <= 5; ++number) {
            const TemporaryDirectory directory;
            ASSERT_TRUE(writeFileAtomically(directory / "a", "old"));
            ASSERT_TRUE(writeFileAtomically(directory / "b", ""));
            const auto run =
                runWithFault(fault, number, [&] { return replaceAndRemove(directory, pipe[1]); });
            // It makes the temporary file, writes it, renames it and removes the other.
            EXPECT_EQ(run.reached, number <= 4);
            EXPECT_EQ(run.held, number > 4);
            EXPECT_EQ(readFile(directory / "a", 10), number > 3 ? "new" : "old");
            EXPECT_EQ(fileExists(directory / "b"), number <= 4);
            // One that is killed leaves its temporary file; one whose disk is full removes it.
            const auto names = listDirectory(directory.path());
            ASSERT_TRUE(names);
            const bool leftTemporary = fault == FileFault::kill && (number == 2 || number == 3);
            EXPECT_EQ(names->size(), 1U + (number <= 4) + leftTemporary) << number;
        }
    }
}

TEST(CrashPointsTests, ABodyThatFailsOrDiesDoesNotHold) {
    if (!canTakeCrashPoints) GTEST_SKIP();
    EXPECT_FALSE(runWithFault(FileFault::kill, 1, [] { return false; }).held);
    EXPECT_FALSE(runWithFault(FileFault::kill, 1, []() -> bool { ::_exit(3); }).held);
    EXPECT_TRUE(runWithFault(FileFault::kill, 1, [] { return true; }).held);
}

}  // namespace
}  // namespace tarvo
