#include "Canvas/CanvasIdentifier.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(CanvasIdentifierTests, EveryForeignCharacterBecomesOneDash) {
    const std::pair<std::string_view, std::optional<std::string>> cases[] = {
        {"My Canvas!", "My-Canvas"},
        {"a_b-C9", "a_b-C9"},
        {"--a--", "a"},
        {"../../etc/passwd", "etc-passwd"},
        {"a/b", "a-b"},
        {"a\u00FCb", "a-b"},
        {"ae\u0301b", "a-b"},
        {"a\U0001F1E8\U0001F1EDb", "a-b"},
        {"a\xFF\xFE"
         "b",
         "a--b"},
        {std::string_view("a\0b", 3), "a-b"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"..", std::nullopt},
        {"---", std::nullopt},
        {"日本", std::nullopt},
    };
    for (const auto& [id, token] : cases) EXPECT_EQ(CanvasIdentifier::sanitized(id), token) << id;
}

TEST(CanvasIdentifierTests, TokensHaveAtMost128Characters) {
    EXPECT_EQ(CanvasIdentifier::sanitized(std::string(128, 'a')), std::string(128, 'a'));
    EXPECT_EQ(CanvasIdentifier::sanitized(std::string(129, 'a')), std::nullopt);
    EXPECT_EQ(CanvasIdentifier::sanitized(std::string(128, 'a') + "!!"), std::string(128, 'a'));
}

}  // namespace
}  // namespace tarvo
