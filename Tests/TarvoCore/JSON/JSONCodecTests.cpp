#include "JSON/JSONCodec.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvo {
namespace {

enum class Colour { red, blue };

struct Point {
    std::int64_t x = 0;
    double y = 0.5;
    bool operator==(const Point&) const = default;
};

struct Drawing {
    std::string id;
    Colour colour = Colour::red;
    std::vector<Point> points;
    std::map<std::string, std::uint64_t> counts;
    std::optional<UUID> owner;
    std::optional<std::string> link;
    std::vector<std::string> tags;
    JSONObject extra;
    bool operator==(const Drawing&) const = default;
};

struct Nothing {
    bool operator==(const Nothing&) const = default;
};
struct Tags {
    std::vector<std::string> list;
    bool operator==(const Tags&) const = default;
};
using Choice = std::variant<Nothing, Tags, Point>;

struct Forgiving {
    std::string name;
    std::int64_t size = 7;
    std::optional<std::string> note;
    std::vector<std::string> tags;
    bool operator==(const Forgiving&) const = default;
};

}  // namespace

template <>
inline constexpr auto wire<Colour> = words<Colour>({{Colour::red, "red"}, {Colour::blue, "blue"}});
template <>
inline constexpr auto wire<Point> = record(required("x", &Point::x), defaulted("y", &Point::y));
template <>
inline constexpr auto wire<Drawing> = record(rest(&Drawing::extra), required("id", &Drawing::id),
                                             defaulted("colour", &Drawing::colour),
                                             defaulted("points", &Drawing::points),
                                             defaulted("counts", &Drawing::counts),
                                             absentWhenEmpty("owner", &Drawing::owner),
                                             nullable("link", &Drawing::link),
                                             absentWhenEmpty("tags", &Drawing::tags));
template <>
inline constexpr auto wire<Nothing> = record<Nothing>();
template <>
inline constexpr auto wire<Tags> = record(required("list", &Tags::list));
template <>
inline constexpr auto wire<Choice> = oneKey<Choice>("nothing", "tags", "point");
template <>
inline constexpr auto wire<Forgiving> = record(lenient(required("name", &Forgiving::name)),
                                               lenient(defaulted("size", &Forgiving::size)),
                                               lenient(nullable("note", &Forgiving::note)),
                                               lenient(absentWhenEmpty("tags", &Forgiving::tags)));

namespace {

Drawing sample() {
    Drawing drawing;
    drawing.id = "d/1";
    drawing.colour = Colour::blue;
    drawing.points = {{std::numeric_limits<std::int64_t>::min(), 0.1}, {2, -3}};
    drawing.counts = {{"a\x01", std::numeric_limits<std::uint64_t>::max()}};
    drawing.owner = UUID::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    drawing.extra = JSONObject{{"aaa", 1}, {"nested", JSONObject{{"k", JSONArray{}}}}, {"zzz", "end"}};
    return drawing;
}

TEST(JSONCodecTests, WritesSortedMembersWithTheOthersAmongThem) {
    EXPECT_EQ(encodeJSON(sample()),
              R"({"aaa":1,"colour":"blue","counts":{"a\u0001":18446744073709551615},"id":"d/1","link":null,)"
              R"("nested":{"k":[]},"owner":"0F8FAD5B-D9CB-469F-A165-70867728950E",)"
              R"("points":[{"x":-9223372036854775808,"y":0.1},{"x":2,"y":-3}],"zzz":"end"})");
    EXPECT_EQ(encodeJSON(Point{1, 2}, storedJSON), "{\n  \"x\" : 1,\n  \"y\" : 2\n}");
    EXPECT_THROW(encodeJSON(Point{1, std::numeric_limits<double>::quiet_NaN()}), std::domain_error);
}

TEST(JSONCodecTests, DecodeOfEncodeIsTheRecordFromTextAndFromValue) {
    EXPECT_EQ(decodeJSON<Drawing>(encodeJSON(sample())), sample());
    auto drawing = sample();
    drawing.points[0].x = 1;  // a held value has doubles only
    drawing.counts["a\x01"] = 7;
    EXPECT_EQ(decodeJSONValue<Drawing>(encodeJSONValue(drawing)), drawing);
    EXPECT_EQ(encodeJSONValue(drawing), *JSONValue::parse(encodeJSON(drawing)));
}

TEST(JSONCodecTests, MissingAndNullMembersKeepTheirDefaults) {
    const auto drawing =
        decodeJSON<Drawing>(R"({"id":"x","colour":null,"points":null,"owner":null,"link":null,"tags":null})");
    ASSERT_TRUE(drawing) << drawing.error().message();
    EXPECT_EQ(
        *drawing,
        (Drawing{.id = "x", .points = {}, .counts = {}, .owner = {}, .link = {}, .tags = {}, .extra = {}}));
}

TEST(JSONCodecTests, FailuresNameThePathAndTheReason) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({})", "id: is missing"},
        {R"({"id":null})", "id: expected a string, found null"},
        {R"({"id":"x","id":"y"})", "id: member name given twice"},
        {R"({"id":"x","new":1,"new":2})", "new: member name given twice"},
        {R"({"id":"x","points":[{"x":1},{"y":2}]})", "points[1].x: is missing"},
        {R"({"id":"x","points":[{"x":1.5}]})", "points[0].x: number out of range at byte 28"},
        {R"({"id":"x","counts":{"k":-1}})", "counts.k: number out of range at byte 26"},
        {R"({"id":"x","colour":"green"})", "colour: unknown word \"green\""},
        {R"({"id":"x","owner":"me"})", "owner: not a UUID"},
        {R"([1])", "expected an object, found an array"},
        {R"({"id":"x"} 1)", "something follows the value at byte 11"},
        {R"({"id":"x","points":[{"x":1},)", "points[1]: the text ends too early at byte 28"},
    };
    for (const auto& [text, message] : cases) {
        const auto drawing = decodeJSON<Drawing>(text);
        ASSERT_FALSE(drawing) << text;
        EXPECT_EQ(drawing.error().message(), message);
    }
    const auto held = decodeJSONValue<Drawing>(*JSONValue::parse(R"({"id":"x","points":[{"x":1.5}]})"));
    ASSERT_FALSE(held);
    EXPECT_EQ(held.error().path, "points[0].x");
}

TEST(JSONCodecTests, VariantsAreObjectsOfOneKey) {
    const std::pair<Choice, std::string_view> forms[] = {
        {Nothing{}, R"({"nothing":{}})"},
        {Tags{{"a", "b"}}, R"({"tags":{"list":["a","b"]}})"},
        {Point{3, 0.25}, R"({"point":{"x":3,"y":0.25}})"},
    };
    for (const auto& [choice, text] : forms) {
        EXPECT_EQ(encodeJSON(choice), text);
        EXPECT_EQ(decodeJSON<Choice>(text), choice);
        EXPECT_EQ(decodeJSONValue<Choice>(encodeJSONValue(choice)), choice);
    }
    EXPECT_TRUE(decodeJSON<Choice>(R"({"nothing":{"later":[1]}})"));
    EXPECT_EQ(wire<Choice>.key(Tags{}), "tags");
    const std::pair<std::string_view, std::string_view> failures[] = {
        {R"({})", "Invalid number of keys found, expected one."},
        {R"({"nothing":{},"tags":{}})", "Invalid number of keys found, expected one."},
        {R"({"other":[],"tags":[]})", "Invalid number of keys found, expected one."},
        {R"({"other":[]})", "unknown case \"other\""},
        {R"({"tags":{"list":[1]}})", "tags.list[0]: expected a string, found a number"},
        {R"({"nothing":[]})", "nothing: expected an object, found an array"},
        {R"({"tags":{"list":[]})", "the text ends too early at byte 19"},
        {R"("tags")", "expected an object, found a string"},
    };
    for (const auto& [text, message] : failures) {
        const auto choice = decodeJSON<Choice>(text);
        ASSERT_FALSE(choice) << text;
        EXPECT_EQ(choice.error().message(), message);
    }
}

TEST(JSONCodecTests, ForgivingMembersTakeAnotherKindForMissing) {
    const auto read = [](std::string_view text) { return decodeJSON<Forgiving>(text); };
    EXPECT_EQ(read(R"({"name":"n","size":"big","note":{"a":[]},"tags":"t"})"), (Forgiving{"n", 7, {}, {}}));
    EXPECT_EQ(read(R"({"name":"n","size":8,"note":"","tags":["t"]})"), (Forgiving{"n", 8, "", {"t"}}));
    EXPECT_EQ(read(R"({"name":5})").error().message(), "name: is missing");
    EXPECT_EQ(read(R"({"name":5,"name":"n"})").error().message(), "name: member name given twice");
    EXPECT_EQ(read(R"({"name":"n","size":[1,})").error().message(), "size: unexpected character at byte 22");
    EXPECT_FALSE(read(R"({"name":"n","tags":[1]})")) << "only the outermost kind is forgiven";
}

TEST(JSONCodecTests, NumbersWithoutJSONFormAreSaidToBe) {
    EXPECT_EQ(tryEncodeJSON(Point{1, std::numeric_limits<double>::infinity()}), std::nullopt);
    EXPECT_EQ(tryEncodeJSON(Point{1, 2}), R"({"x":1,"y":2})");
}

}  // namespace
}  // namespace tarvo
