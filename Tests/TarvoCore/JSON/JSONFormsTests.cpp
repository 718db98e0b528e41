#include "JSON/JSONForms.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace tarvo {
namespace {

enum class Size { small, large };

struct Stock {
    std::map<Size, std::int64_t> counts;
    bool operator==(const Stock&) const = default;
};

/// Stands as its two ends, the lower one first.
struct Span {
    std::int64_t from = 0;
    std::int64_t length = 0;
    bool operator==(const Span&) const = default;
};

Result<Span, std::string> spanOfEnds(std::vector<std::int64_t> ends) {
    if (ends.size() != 2 || ends[0] > ends[1]) return failure("not two ends");
    return Span{ends[0], ends[1] - ends[0]};
}

std::vector<std::int64_t> endsOfSpan(const Span& span) {
    return {span.from, span.from + span.length};
}

}  // namespace

template <>
inline constexpr auto wire<Size> = words<Size>({{Size::small, "s"}, {Size::large, "l"}});
template <>
inline constexpr auto wire<Stock> = record(required<AlternatingPairs>("counts", &Stock::counts));
template <>
inline constexpr auto wire<Span> = through(&spanOfEnds, &endsOfSpan);

namespace {

TEST(JSONFormsTests, AMapWithoutTextKeysIsAListOfKeysAndValues) {
    const Stock stock{{{Size::small, 1}, {Size::large, 2}}};
    EXPECT_EQ(encodeJSON(stock), R"({"counts":["s",1,"l",2]})");
    EXPECT_EQ(decodeJSON<Stock>(R"({"counts":["l",2,"s",1]})"), stock);
    EXPECT_EQ(decodeJSONValue<Stock>(encodeJSONValue(stock)), stock);
    EXPECT_EQ(decodeJSON<Stock>(R"({"counts":[]})"), Stock{});

    const std::pair<std::string_view, std::string_view> faults[] = {
        {R"({"counts":{"s":1}})", "counts: expected an array, found an object"},
        {R"({"counts":["s",1,"l"]})", "counts[2]: key without a value"},
        {R"({"counts":["s",1,"s",1]})", "counts[2]: key given twice"},
        {R"({"counts":["m",1]})", "counts[0]: unknown word \"m\""},
        {R"({"counts":["s","x"]})", "counts[1]: expected a number, found a string"},
        {R"({"counts":["s",1)", "counts: the text ends too early at byte 16"},
        {R"({"counts":["s")", "counts[0]: the text ends too early at byte 14"},
    };
    for (const auto& [text, message] : faults) {
        const auto read = decodeJSON<Stock>(text);
        ASSERT_FALSE(read) << text;
        EXPECT_EQ(read.error().message(), message);
    }
}

TEST(JSONFormsTests, ATypeMayStandAsAnother) {
    EXPECT_EQ(encodeJSON(std::vector<Span>{{3, 2}}), "[[3,5]]");
    EXPECT_EQ(decodeJSON<Span>("[3,5]"), (Span{3, 2}));
    const auto refused = decodeJSON<std::vector<Span>>("[[1,2],[2,1]]");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message(), "[1]: not two ends");

    EXPECT_EQ(encodeJSON(Milliseconds{1'795'556'524'123}), "1795556524123");
    EXPECT_EQ(decodeJSON<Date>("-978307200.5"), Date{-978307200.5});
    EXPECT_FALSE(decodeJSON<Milliseconds>("1.5"));
}

}  // namespace
}  // namespace tarvo
