#include "JSON/JSONReader.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>

#include "JSON/JSONValue.hpp"

namespace tarvo {
namespace {

JSONFault faultOf(std::string_view text) {
    JSONReader reader(text);
    reader.skip() && reader.finish();
    return reader.fault();
}

TEST(JSONReaderTests, RefusesWhatTheGrammarDoesNotHave) {
    const std::pair<std::string_view, JSONFault> cases[] = {
        {"", JSONFault::unexpectedEnd},
        {"  ", JSONFault::unexpectedEnd},
        {"{", JSONFault::unexpectedEnd},
        {"[1", JSONFault::unexpectedEnd},
        {"[1,]", JSONFault::unexpectedCharacter},
        {"[,1]", JSONFault::unexpectedCharacter},
        {"[1 2]", JSONFault::unexpectedCharacter},
        {"[1}", JSONFault::unexpectedCharacter},
        {"{\"a\":1,}", JSONFault::unexpectedCharacter},
        {"{\"a\" 1}", JSONFault::unexpectedCharacter},
        {"{a:1}", JSONFault::unexpectedCharacter},
        {"{\"a\":}", JSONFault::unexpectedCharacter},
        {"'a'", JSONFault::unexpectedCharacter},
        {"\xEF\xBB\xBF{}", JSONFault::unexpectedCharacter},
        {"NaN", JSONFault::unexpectedCharacter},
        {"truth", JSONFault::unexpectedCharacter},
        {"tru", JSONFault::unexpectedEnd},
        {"truex", JSONFault::trailingCharacters},
        {"{} {}", JSONFault::trailingCharacters},
        {"01", JSONFault::badNumber},
        {"-", JSONFault::unexpectedEnd},
        {"-x", JSONFault::badNumber},
        {"1.", JSONFault::unexpectedEnd},
        {"[1.]", JSONFault::badNumber},
        {"[1e]", JSONFault::badNumber},
        {"+1", JSONFault::unexpectedCharacter},
        {"\"\\x\"", JSONFault::badEscape},
        {"\"\\u12\"", JSONFault::badEscape},
        {"\"\\u+123\"", JSONFault::badEscape},
        {"\"\\ud800\"", JSONFault::loneSurrogate},
        {"\"\\ud800\\u0041\"", JSONFault::loneSurrogate},
        {"\"\\udc00\"", JSONFault::loneSurrogate},
        {"\"a", JSONFault::unexpectedEnd},
        {"\"a\\", JSONFault::unexpectedEnd},
        {"\"a\nb\"", JSONFault::controlCharacter},
        {"\"\\n\x01\"", JSONFault::controlCharacter},
    };
    for (const auto& [text, fault] : cases)
        EXPECT_EQ(faultOf(text), fault) << text << ": " << describe(faultOf(text));
}

TEST(JSONReaderTests, RefusesEveryIllFormedUTF8) {
    for (std::string_view bytes :
         {"\x80", "\xC0\x80", "\xC1\xBF", "\xC3", "\xE0\x80\x80", "\xE2\x82", "\xED\xA0\x80",
          "\xF0\x80\x80\x80", "\xF0\x9F\x98", "\xF4\x90\x80\x80", "\xF5\x80\x80\x80", "\xFF"}) {
        EXPECT_EQ(faultOf("\"" + std::string(bytes) + "\""), JSONFault::badUTF8);
        EXPECT_EQ(faultOf("\"\\n" + std::string(bytes) + "\""), JSONFault::badUTF8);
    }
}

TEST(JSONReaderTests, EscapesBecomeTheirCharacters) {
    const auto value = JSONValue::parse(R"("\"\\\/\b\f\n\r\t\u0000\u00e9\u20AC\uD83D\uDE00 é")");
    ASSERT_TRUE(value);
    EXPECT_EQ(*value->stringValue(), std::string("\"\\/\b\f\n\r\t\0é€😀 é", 21));
}

TEST(JSONReaderTests, DepthAndSizeAreBounded) {
    const auto nested = [](std::size_t levels) {
        return std::string(levels, '[') + std::string(levels, ']');
    };
    EXPECT_EQ(faultOf(nested(512)), JSONFault::none);
    EXPECT_EQ(faultOf(nested(513)), JSONFault::tooDeep);
    EXPECT_EQ(faultOf(std::string(100'000, '[')), JSONFault::tooDeep);
    JSONReader reader("[1, 2]", {.maxBytes = 5});
    EXPECT_FALSE(reader.beginArray());
    EXPECT_EQ(reader.fault(), JSONFault::tooLarge);
}

TEST(JSONReaderTests, IntegersOf64BitsSurviveAndOthersAreRefused) {
    const auto integer = [](std::string_view text) { return JSONReader(text).integer(); };
    const auto unsignedInteger = [](std::string_view text) { return JSONReader(text).unsignedInteger(); };
    EXPECT_EQ(integer("9223372036854775807"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(integer("-9223372036854775808"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(integer("9223372036854775808"), std::nullopt);
    EXPECT_EQ(unsignedInteger("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(unsignedInteger("18446744073709551616"), std::nullopt);
    EXPECT_EQ(unsignedInteger("-1"), std::nullopt);
    EXPECT_EQ(unsignedInteger("-0"), 0U);
    EXPECT_EQ(integer("1.0"), 1);
    EXPECT_EQ(integer("1e3"), 1000);
    EXPECT_EQ(integer("1.5"), std::nullopt);
    EXPECT_EQ(integer("1e300"), std::nullopt);
}

TEST(JSONReaderTests, DoublesKeepTheirBitsThroughTextAndBack) {
    std::mt19937_64 random(7);
    for (int i = 0; i < 20'000; ++i) {
        const auto value = std::bit_cast<double>(random());
        if (!std::isfinite(value)) continue;
        const auto text = JSONValue(value).serialized();
        const auto back = JSONReader(text).number();
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(value)) << text;
    }
    EXPECT_EQ(JSONReader("1e400").number(), std::nullopt);
    EXPECT_EQ(JSONReader("1e-400").number(), 0.0);
}

TEST(JSONReaderTests, DigitsAreRoundedOnceHoweverMany) {
    std::mt19937_64 random(8);
    for (int i = 0; i < 40'000; ++i) {
        std::string text = random() % 2 == 0 ? "-" : "";
        if (random() % 4 == 0) {
            text += '0';
        } else {
            text += static_cast<char>('1' + random() % 9);
            for (auto more = random() % 20; more > 0; --more) text += static_cast<char>('0' + random() % 10);
        }
        if (random() % 4 > 0) text += '.';
        const bool hasPoint = text.back() == '.';
        for (auto more = hasPoint ? 1 + random() % 20 : 0; more > 0; --more)
            text += static_cast<char>('0' + random() % 10);
        if (random() % 8 == 0) text += "e-3";
        JSONReader reader(text);
        const auto value = reader.number();
        ASSERT_TRUE(value && reader.finish()) << text;
        ASSERT_EQ(std::bit_cast<std::uint64_t>(*value),
                  std::bit_cast<std::uint64_t>(std::strtod(text.c_str(), nullptr)))
            << text;
    }
}

TEST(JSONReaderTests, AGuessedNameChangesNothingButTheSpeed) {
    const std::pair<std::string_view, std::optional<std::string_view>> cases[] = {
        {R"({"ab":1})", "ab"},   {R"({"ab" : 1})", "ab"}, {R"({"a\u0062":1})", "ab"},
        {R"({"abc":1})", "abc"}, {R"({"a":1})", "a"},     {R"({"":1})", ""},
        {R"({"ab)", {}},         {R"({"ab")", {}},        {R"({"ab"1})", {}},
        {R"({})", {}},
    };
    for (const auto& [text, key] : cases) {
        for (const std::string_view guess : {"ab", ""}) {
            JSONReader guessing(text);
            JSONReader plain(text);
            ASSERT_TRUE(guessing.beginObject() && plain.beginObject());
            EXPECT_EQ(guessing.nextKey(guess), key) << text;
            plain.nextKey();
            EXPECT_EQ(guessing.message(), plain.message()) << text;
        }
    }
}

/// Documents made by mutating good ones: whatever the oracle accepts we accept with the same value, and
/// nothing else.
TEST(JSONReaderTests, AgreesWithAnotherParserOnMutatedDocuments) {
    const std::string seeds[] = {
        R"({"a":[1,-2.5e10,true,null,{"b":"c\u00e9\n"}],"z":{}})",
        R"(["😀\ud83d\ude00",0.1,1E-7,"\\",{"":[[[]]]}])",
        R"({"id":7,"jsonrpc":"2.0","method":"tools/call","params":{"_meta":{"x/y":"z"}}})",
    };
    std::mt19937 random(11);
    const std::string_view alphabet = "{}[]\",:\\u0189eE+-.tfn \x01\x80\xC3\xF0";
    int accepted = 0;
    for (int round = 0; round < 60'000; ++round) {
        std::string text = seeds[random() % std::size(seeds)];
        for (auto edits = 1 + random() % 3; edits > 0; --edits) {
            const auto at = random() % text.size();
            switch (random() % 3) {
                case 0:
                    text[at] = alphabet[random() % alphabet.size()];
                    break;
                case 1:
                    text.erase(at, 1 + random() % 3);
                    break;
                default:
                    text.insert(at, 1, alphabet[random() % alphabet.size()]);
            }
            if (text.empty()) text = "0";
        }
        JSONReader reader(text);
        const auto ours = JSONValue::read(reader);
        const bool ok = ours && reader.finish();
        const auto theirs = nlohmann::json::parse(text, nullptr, false);
        if (reader.fault() == JSONFault::duplicateKey) continue;
        ASSERT_EQ(ok, !theirs.is_discarded()) << text << ": " << reader.message();
        if (!ok) continue;
        ++accepted;
        ASSERT_EQ(nlohmann::json::parse(ours->serialized()), theirs) << text;
    }
    EXPECT_GT(accepted, 1000);
}

}  // namespace
}  // namespace tarvo
