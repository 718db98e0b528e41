#include "Platform/AppendFile.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "ForkedChild.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

TEST(AppendFileTests, AppendsBehindWhatIsThereEvenFromTwoOwners) {
    const TemporaryDirectory directory;
    auto one = AppendFile::open(directory / "log", 0600);
    auto two = AppendFile::open(directory / "log");
    ASSERT_TRUE(one && two);
    EXPECT_TRUE(one->append("a"));
    EXPECT_TRUE(two->append("b"));
    EXPECT_TRUE(one->append(""));
    EXPECT_TRUE(one->append("c"));
    EXPECT_EQ(readFile(directory / "log", 10), "abc");
    EXPECT_EQ(one->size(), 3U);
    struct stat status {};
    ASSERT_EQ(::stat((directory / "log").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
}

TEST(AppendFileTests, AFullDiskLeavesOnlyWholeAppends) {
    const TemporaryDirectory directory;
    EXPECT_TRUE(holdsInForkedChild([&] {
        auto file = AppendFile::open(directory / "log");
        if (!file || !file->append("12345")) return false;
        limitFileSize(8);
        const auto partly = file->append("abcdef");
        const bool cutBack = !partly && partly.error().code == ENOSPC && file->size() == 5U;
        const bool stillUsable = file->append("678").has_value();
        const auto notAtAll = file->append("9");
        return cutBack && stillUsable && !notAtAll && notAtAll.error().code == EFBIG;
    }));
    EXPECT_EQ(readFile(directory / "log", 100), "12345678");
}

TEST(AppendFileTests, RefusesWhatIsNoRegularFileWithoutBlocking) {
    const TemporaryDirectory directory;
    ASSERT_EQ(::mkfifo((directory / "fifo").c_str(), 0600), 0);
    EXPECT_FALSE(AppendFile::open(directory / "fifo"));
    EXPECT_EQ(AppendFile::open(directory.path()).error().code, EISDIR);
    EXPECT_EQ(AppendFile::open("/dev/full").error().code, ENOTSUP);
    EXPECT_EQ(AppendFile::open(directory / "no/log").error().code, ENOENT);
    EXPECT_EQ(AppendFile::open(directory / std::string("a\0b", 3)).error().code, EINVAL);
}

}  // namespace
}  // namespace tarvo
