#include "TarvoHost/AuditLog.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "ForkedChild.hpp"
#include "Platform/Files.hpp"
#include "Platform/SimulatedClock.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

AuditRecord about(const std::string& tool) {
    return {.agentID = "id", .agentName = "Agent", .tool = tool, .decision = "allow"};
}

class AuditLogTests : public testing::Test {
  protected:
    std::unique_ptr<AuditLog> open(std::uint64_t maxFileBytes = AuditLog::defaultMaxFileBytes) {
        auto log = AuditLog::open(path_, clock_, maxFileBytes);
        EXPECT_TRUE(log) << log.error();
        return log ? *std::move(log) : nullptr;
    }
    /// "event tool outcome" of each record.
    [[nodiscard]] std::vector<std::string> lines(const std::filesystem::path& path) {
        const auto reading = AuditLog::read(path);
        EXPECT_TRUE(reading);
        unreadable_ = reading->unreadableLines;
        std::vector<std::string> lines;
        for (const auto& record : reading->records)
            lines.push_back(record.event + " " + record.tool + " " + record.outcome);
        return lines;
    }
    [[nodiscard]] std::string text() const { return readFile(path_, 1 << 20).value(); }

    using Lines = std::vector<std::string>;
    TemporaryDirectory directory_;
    std::filesystem::path path_ = directory_ / "audit.jsonl";
    SimulatedClock clock_{{1'767'323'045'678}};
    std::size_t unreadable_ = 0;
};

TEST_F(AuditLogTests, WhatRanWhenAHostDiedIsOfUnknownOutcomeOnce) {
    auto log = open();
    EXPECT_TRUE(log->note(about("read")));
    const auto first = log->begin(about("one")).value();
    const auto second = log->begin(about("two")).value();
    EXPECT_TRUE(log->end(first, "ok"));
    log.reset();
    struct stat status {};
    ASSERT_EQ(::stat(path_.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 07777, 0600U);
    const auto before = text();
    EXPECT_NE(before.find("2026-01-02T03:04:05.678Z"), std::string::npos);

    log = open();
    EXPECT_EQ(log->unknownOutcomes(), 1U);
    EXPECT_TRUE(text().starts_with(before));
    EXPECT_EQ(lines(path_),
              (Lines{"call read ", "begin one ", "begin two ", "end one ok", "end two unknown"}));
    EXPECT_EQ(AuditLog::read(path_)->records.back().call, second);
    log.reset();
    const auto after = text();
    EXPECT_EQ(open()->unknownOutcomes(), 0U);
    EXPECT_EQ(text(), after);
}

TEST_F(AuditLogTests, AFileCutAnywhereOpensAndLosesNoWholeLine) {
    auto log = open();
    EXPECT_TRUE(log->end(log->begin(about("whole")).value(), "ok"));
    const auto whole = text();
    const auto running = log->begin(about("running")).value();
    EXPECT_TRUE(log->end(running, "ok"));
    log.reset();
    const auto full = text();
    const auto beginEnd = full.find('\n', whole.size()) + 1;
    for (auto length = whole.size(); length <= full.size(); ++length) {
        ASSERT_TRUE(writeFileAtomically(path_, full.substr(0, length), 0600));
        log = open();
        ASSERT_TRUE(log);
        // A line counts with its last bracket; its line feed may be lost.
        const bool hasBegun = length + 1 >= beginEnd;
        const bool hasEnded = length + 1 >= full.size();
        EXPECT_EQ(log->unknownOutcomes(), hasBegun && !hasEnded ? 1U : 0U) << length;
        EXPECT_TRUE(log->note(about("next")));
        log.reset();
        Lines expected{"begin whole ", "end whole ok"};
        if (hasBegun) expected.emplace_back("begin running ");
        if (hasBegun) expected.emplace_back(hasEnded ? "end running ok" : "end running unknown");
        expected.emplace_back("call next ");
        ASSERT_EQ(lines(path_), expected) << length;
        EXPECT_TRUE(text().starts_with(full.substr(0, length))) << length;
        const auto opened = text();
        open();
        ASSERT_EQ(text(), opened) << length;
    }
    EXPECT_EQ(unreadable_, 0U);
}

TEST_F(AuditLogTests, AFullFileIsSetAsideAndWhatRunsBeginsAnewInTheNext) {
    auto log = open(400);
    const auto running = log->begin(about("running")).value();
    Lines noted;
    for (int i = 0; i < 9; ++i) {
        EXPECT_TRUE(log->note(about("n" + std::to_string(i))));
        noted.push_back("call n" + std::to_string(i) + " ");
    }
    Lines kept;
    const auto files = listDirectory(directory_.path()).value();
    EXPECT_GE(files.size(), 3U);
    EXPECT_EQ(files[0].name, "audit-1.jsonl");
    EXPECT_EQ(files.back().name, "audit.jsonl");
    for (const auto& file : files) {
        auto of = lines(directory_ / file.name);
        ASSERT_EQ(of.at(0), "begin running ") << file.name;
        kept.insert(kept.end(), of.begin() + 1, of.end());
    }
    EXPECT_EQ(kept, noted);
    log.reset();
    EXPECT_EQ(open(400)->unknownOutcomes(), 1U);
    EXPECT_EQ(AuditLog::read(path_)->records.back().call, running);
}

TEST_F(AuditLogTests, AFileThatCannotBeSetAsideKeepsGrowingNowhereAndRecovers) {
    auto log = open(1);
    const auto running = log->begin(about("running")).value();
    const auto before = text();
    EXPECT_TRUE(holdsInForkedChild([&] {
        limitFileSize(10);
        return !log->note(about("first")) && !log->begin(about("second"));
    }));
    EXPECT_EQ(text(), before);
    EXPECT_EQ(listDirectory(directory_.path())->size(), 1U);
    EXPECT_TRUE(log->end(running, "ok"));
    EXPECT_EQ(lines(directory_ / "audit-1.jsonl"), Lines{"begin running "});
    EXPECT_EQ(lines(path_), (Lines{"begin running ", "end running ok"}));
}

TEST_F(AuditLogTests, WhatIsNoFileIsTold) {
    ASSERT_TRUE(createDirectories(path_));
    const auto log = AuditLog::open(path_, clock_);
    ASSERT_FALSE(log);
    EXPECT_NE(log.error().find("audit.jsonl: Is a directory"), std::string::npos);
    ASSERT_TRUE(writeFileAtomically(directory_ / "strange", "{\"a\":1}\n\n\xff\n"));
    EXPECT_TRUE(lines(directory_ / "strange").empty());
    EXPECT_EQ(unreadable_, 2U);
}

}  // namespace
}  // namespace tarvo
