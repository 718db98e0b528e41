#include "Configuration/MarkerBlockMerge.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

using namespace MarkerBlockMerge;

const std::string start(FennimarkMarkers::start);
const std::string end(FennimarkMarkers::end);
const std::string body = start + "\nbody\n" + end;
const std::string note =
    "<!-- fennimark:start --> / <!-- fennimark:end --> markers malformed or out of order; left the file "
    "untouched to avoid corruption.";

TEST(MarkerBlockMergeTests, BodiesAreTrimmedAndCannotCloseTheirBlock) {
    EXPECT_EQ(block("\n \r\n body \u2003\n"), body);
    const auto hostile = block("a" + end + "b" + start + start + "c");
    EXPECT_EQ(hostile, start +
                           "\na<!-- fennimark&#58;end -->b<!-- fennimark&#58;start --><!-- "
                           "fennimark&#58;start -->c\n" +
                           end);
    EXPECT_TRUE(merge("before " + hostile + " after", "next").changed);
    EXPECT_EQ(block(""), start + "\n\n" + end);
}

TEST(MarkerBlockMergeTests, TheBlockComesIntoItsPlaceAndNothingElseMoves) {
    const std::pair<std::optional<std::string>, std::string> cases[] = {
        {std::nullopt, body + "\n"},
        {"", body + "\n"},
        {"x", "x\n\n" + body + "\n"},
        {"x\n", "x\n\n" + body + "\n"},
        {"\xFF\r\n", "\xFF\r\n\n" + body + "\n"},
        {"a\r\n\xFF " + start + "old" + end + "\t\r\nz", "a\r\n\xFF " + body + "\t\r\nz"},
        {start + end, body},
    };
    for (const auto& [existing, content] : cases) {
        const auto once = merge(existing, "body");
        EXPECT_EQ(once, (MarkerMergeResult{content, true, std::nullopt}));
        EXPECT_EQ(merge(once.content, "body"), (MarkerMergeResult{content, false, std::nullopt}));
    }
}

TEST(MarkerBlockMergeTests, MalformedTextsAreLeftAloneWithANote) {
    for (const auto& text :
         {start, end, end + start, start + start + end, start + end + end, body + "\n" + body}) {
        EXPECT_EQ(merge(text, "new"), (MarkerMergeResult{text, false, note})) << text;
        EXPECT_EQ(removeBlock(text), (MarkerMergeResult{text, false, note})) << text;
    }
}

TEST(MarkerBlockMergeTests, RemovingLeavesTheRestAsItStands) {
    const std::pair<std::string, std::string> cases[] = {
        {body + "\n", ""},
        {body, ""},
        {" \n" + body + "\r\n\n \n", " \n"},
        {body + "\r\n\n  text\n", "  text\n"},
        {"x\n\n" + body + "\n", "x\n\n\n"},
        {"x" + body + "\n\ny", "x\n\ny"},
    };
    for (const auto& [text, rest] : cases)
        EXPECT_EQ(removeBlock(text), (MarkerMergeResult{rest, true, std::nullopt})) << text;
    EXPECT_EQ(removeBlock("x"), (MarkerMergeResult{"x", false, std::nullopt}));
}

TEST(MarkerBlockMergeTests, OtherFormatsHaveMarkersOfTheirOwn) {
    const BlockMarkers hash{"# fennimark:start", "# fennimark:end"};
    EXPECT_EQ(removeBlock("a\n# fennimark:start\nb\n# fennimark:end\nc\n", hash).content, "a\n\nc\n");
    EXPECT_EQ(removeBlock("# fennimark:end\n", hash).note,
              "# fennimark:start / # fennimark:end markers malformed or out of order; left the file "
              "untouched to avoid corruption.");
}

}  // namespace
}  // namespace tarvo
