#include "Platform/Time.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "Platform/SimulatedClock.hpp"

namespace tarvo {
namespace {

constexpr std::int64_t most = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t least = std::numeric_limits<std::int64_t>::min();

TEST(TimeTests, WritesInstantsBeforeAndAfter1970AndStaysInsideTheYears) {
    const struct {
        std::int64_t millis;
        const char* text;
    } cases[] = {{0, "1970-01-01T00:00:00.000Z"},
                 {-1, "1969-12-31T23:59:59.999Z"},
                 {1'795'556'524'123, "2026-11-24T21:42:04.123Z"},
                 {951'782'400'000, "2000-02-29T00:00:00.000Z"},
                 {-62'167'219'200'000, "0000-01-01T00:00:00.000Z"},
                 {253'402'300'799'999, "9999-12-31T23:59:59.999Z"},
                 {253'402'300'800'000, "9999-12-31T23:59:59.999Z"},
                 {most, "9999-12-31T23:59:59.999Z"},
                 {least, "0000-01-01T00:00:00.000Z"}};
    for (const auto& each : cases) {
        EXPECT_EQ(iso8601Millis({each.millis}), each.text);
        EXPECT_EQ(iso8601Seconds({each.millis}), std::string(each.text, 19) + "Z");
    }
}

TEST(TimeTests, ReadingGivesBackEveryMillisecondThatWasWritten) {
    std::uint64_t random = 1;
    for (int i = 0; i < 20'000; ++i) {
        random = random * 6364136223846793005U + 1442695040888963407U;
        const Milliseconds instant{static_cast<std::int64_t>(random % 315'569'520'000'000U) -
                                   62'167'219'200'000};
        const auto date = parseISO8601(iso8601Millis(instant));
        ASSERT_TRUE(date) << instant.value;
        EXPECT_EQ(date->milliseconds(), instant);
        EXPECT_EQ(Date::fromMilliseconds(instant).milliseconds(), instant);
    }
}

TEST(TimeTests, ReadsFractionsAndOffsets) {
    const struct {
        const char* text;
        double secondsSince2001;
    } cases[] = {{"2001-01-01T00:00:00Z", 0},
                 {"2001-01-01T00:00:00.5Z", 0.5},
                 {"2001-01-01T00:00:00.250000000000000000000001Z", 0.25},
                 {"2001-01-01T01:30:00+01:30", 0},
                 {"2000-12-31T22:30:00.125-01:30", 0.125},
                 {"2001-01-01T00:00:01-00:00", 1},
                 {"2000-02-29T23:59:59Z", -26438401},
                 {"1970-01-01T00:00:00Z", -978307200}};
    for (const auto& each : cases) {
        EXPECT_EQ(parseISO8601(each.text), Date{each.secondsSince2001}) << each.text;
    }
}

TEST(TimeTests, RefusesWhatLeavesTheYearsThatCanBeWritten) {
    for (const char* inside : {"0000-01-01T00:00:00-00:01", "9999-12-31T23:59:59.9994+00:01",
                               "0000-01-01T00:01:00+00:01", "9999-12-31T23:59:59.999Z"}) {
        const auto date = parseISO8601(inside);
        ASSERT_TRUE(date) << inside;
        EXPECT_EQ(parseISO8601(iso8601Millis(date->milliseconds()))->milliseconds(), date->milliseconds());
    }
    for (const char* outside :
         {"0000-01-01T00:00:00+00:01", "9999-12-31T23:59:00-00:01", "9999-12-31T23:59:59.9999Z"})
        EXPECT_FALSE(parseISO8601(outside)) << outside;
}

TEST(TimeTests, RefusesEveryOtherText) {
    const std::string good = "2026-11-24T21:42:04.123+01:00";
    ASSERT_TRUE(parseISO8601(good));
    for (std::size_t i = 0; i < good.size(); ++i) {
        EXPECT_FALSE(parseISO8601(good.substr(0, i))) << i;
        for (const char wrong : {' ', '\0', 'x', '\xD9'}) {
            auto damaged = good;
            damaged[i] = wrong;
            EXPECT_FALSE(parseISO8601(damaged)) << damaged;
        }
    }
    for (const char* text :
         {"2026-02-29T00:00:00Z",      "1900-02-29T00:00:00Z",      "2026-00-10T00:00:00Z",
          "2026-13-01T00:00:00Z",      "2026-01-00T00:00:00Z",      "2026-04-31T00:00:00Z",
          "2026-01-01T24:00:00Z",      "2026-01-01T00:60:00Z",      "2026-01-01T23:59:60Z",
          "2026-01-01t00:00:00Z",      "2026-01-01T00:00:00z",      "2026-01-01 00:00:00Z",
          "2026-01-01T00:00:00",       "2026-01-01T00:00:00.Z",     "2026-01-01T00:00:00,5Z",
          "2026-01-01T00:00:00+24:00", "2026-01-01T00:00:00+00:60", "2026-01-01T00:00:00+0100",
          "2026-01-01T00:00:00Z ",     "2026-01-01T00:00Z",         "+2026-01-01T00:00:00Z",
          "-026-01-01T00:00:00Z",      "12026-01-01T00:00:00Z",     "2026-01-01T00:00:00ZZ"}) {
        EXPECT_FALSE(parseISO8601(text)) << text;
    }
}

TEST(TimeTests, ADayIsItsMidnight) {
    EXPECT_EQ(parseDay("2001-01-02"), Date{86400});
    EXPECT_EQ(parseDay("2026-01-02"), parseISO8601("2026-01-02T00:00:00Z"));
    for (const char* text :
         {"", "2026-1-02", "2026-01-2", "2026-01-32", "2026-01-02T", " 2026-01-02", "20260102"}) {
        EXPECT_FALSE(parseDay(text)) << text;
    }
}

TEST(TimeTests, ArithmeticStaysAtTheEndsOfTheRange) {
    EXPECT_EQ(Milliseconds{5} + 3, Milliseconds{8});
    EXPECT_EQ(Milliseconds{5} - Milliseconds{8}, -3);
    EXPECT_EQ(Milliseconds{most} + 1, Milliseconds{most});
    EXPECT_EQ(Milliseconds{least} + -1, Milliseconds{least});
    EXPECT_EQ(Milliseconds{least} - 1, Milliseconds{least});
    EXPECT_EQ(Milliseconds{0} - least, Milliseconds{most});
    EXPECT_EQ(Milliseconds{most} - Milliseconds{least}, most);

    EXPECT_EQ(Date{1e300}.milliseconds(), Milliseconds{most});
    EXPECT_EQ(Date{-std::numeric_limits<double>::infinity()}.milliseconds(), Milliseconds{least});
    EXPECT_EQ(Date{9.1999e15}.milliseconds(), Milliseconds{9'199'900'978'307'200'000});
    EXPECT_EQ(Date{std::nan("")}.milliseconds(), Milliseconds{0});
    EXPECT_EQ(Date::fromUnixSeconds(978'307'201.5), Date{1.5});
    EXPECT_EQ(Date{1.5}.unixSeconds(), 978'307'201.5);
}

TEST(TimeTests, SimulatedTimeMovesOnlyWhenTold) {
    SimulatedClock clock({1000});
    EXPECT_EQ(clock.now(), Milliseconds{1000});
    clock.advance(-1);
    EXPECT_EQ(clock.now(), Milliseconds{999});
    clock.set({5});
    EXPECT_EQ(clock.now(), Milliseconds{5});
    EXPECT_GT(SystemClock().now(), parseISO8601("2024-01-01T00:00:00Z")->milliseconds());
}

}  // namespace
}  // namespace tarvo
