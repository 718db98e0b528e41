#include "Platform/UUID.hpp"

#include <gtest/gtest.h>

#include <array>
#include <set>

#include "ForkedChild.hpp"

namespace tarvo {
namespace {

TEST(UUIDTests, ReadsEitherCaseAndWritesUpper) {
    const auto id = UUID::parse("0f8fad5b-D9CB-469f-a165-70867728950E");
    ASSERT_TRUE(id);
    EXPECT_EQ(id->text(), "0F8FAD5B-D9CB-469F-A165-70867728950E");
    EXPECT_EQ(id->lowerCaseText(), "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(UUID::parse(id->text()), id);
}

TEST(UUIDTests, RefusesEveryOtherShape) {
    for (const char* text :
         {"", "0F8FAD5B", "0F8FAD5BD9CB469FA16570867728950E0000", "0F8FAD5B-D9CB-469F-A165-70867728950",
          "0F8FAD5B-D9CB-469F-A165-70867728950G", "{F8FAD5B-D9CB-469F-A165-70867728950E}",
          "0F8FAD5B-D9CB-469F-A165-70867728950E ", "0F8FAD5B0D9CB-469F-A165-70867728950E"}) {
        EXPECT_FALSE(UUID::parse(text)) << text;
    }
}

TEST(UUIDTests, RandomOnesCarryVersionAndVariantAndDiffer) {
    std::set<UUID> seen;
    for (int i = 0; i < 1000; ++i) {
        const auto id = UUID::random();
        EXPECT_EQ(id.bytes[6] >> 4, 4);
        EXPECT_EQ(id.bytes[8] >> 6, 2);
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 1000U);
}

TEST(UUIDTests, AForkedChildDrawsItsOwn) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe(ends.data()), 0);
    UUID::random();
    EXPECT_TRUE(holdsInForkedChild([&] {
        const auto id = UUID::random();
        return ::write(ends[1], id.bytes.data(), id.bytes.size()) == 16;
    }));
    UUID ofChild;
    ASSERT_EQ(::read(ends[0], ofChild.bytes.data(), ofChild.bytes.size()), 16);
    EXPECT_NE(UUID::random(), ofChild);
    ::close(ends[0]);
    ::close(ends[1]);
}

}  // namespace
}  // namespace tarvo
