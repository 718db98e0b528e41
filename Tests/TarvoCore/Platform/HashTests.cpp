#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "Platform/ConstantTime.hpp"
#include "Platform/FNV1a.hpp"
#include "Platform/Random.hpp"
#include "Platform/SHA256.hpp"

namespace tarvo {
namespace {

TEST(FNV1aTests, AgreesWithThePublishedVectors) {
    static_assert(FNV1a::hash64("") == 0xcbf29ce484222325U);
    static_assert(FNV1a::hash64("a") == 0xaf63dc4c8601ec8cU);
    static_assert(FNV1a::hash64("foobar") == 0x85944171f73967e8U);
    EXPECT_EQ(FNV1a::hexText(FNV1a::hash64("foobar")), "85944171f73967e8");
    EXPECT_EQ(FNV1a::hexText(0xabcU), "0000000000000abc");
    // Bytes above 127 must not be taken as negative.
    EXPECT_EQ(FNV1a::hash64("\xFF"), (0xcbf29ce484222325U ^ 0xFFU) * 0x100000001b3U);
}

TEST(SHA256Tests, AgreesWithThePublishedVectors) {
    const auto hex = [](std::string_view bytes) { return SHA256::hexText(SHA256::digest(bytes)); };
    EXPECT_EQ(hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(hex(std::string(1'000'000, 'a')),
              "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(SHA256Tests, PiecesGiveTheHashOfTheWholeAndFinishStartsAnew) {
    std::string whole;
    for (int i = 0; i < 500; ++i) whole += static_cast<char>(i);
    SHA256 hash;
    for (std::size_t cut = 0; cut <= whole.size(); cut += 37) {
        hash.update(std::string_view(whole).substr(0, cut));
        hash.update(std::string_view(whole).substr(cut));
        EXPECT_EQ(hash.finish(), SHA256::digest(whole)) << cut;
    }
}

TEST(SHA256Tests, ThreadsDoNotDisturbEachOther) {
    const auto expected = SHA256::digest("abc");
    bool agreed[2] = {true, true};
    const auto work = [&](bool& good) {
        for (int i = 0; i < 2000; ++i) good = good && SHA256::digest("abc") == expected;
    };
    std::thread other(work, std::ref(agreed[0]));
    work(agreed[1]);
    other.join();
    EXPECT_TRUE(agreed[0] && agreed[1]);
}

TEST(ConstantTimeTests, SeesADifferenceAtEveryPlace) {
    // Two words of a comparison and some bytes beyond.
    const std::string secret("k\0y\xFF!0123456789abcdef", 21);
    EXPECT_TRUE(constantTimeEquals(secret, std::string(secret)));
    EXPECT_TRUE(constantTimeEquals("", ""));
    EXPECT_FALSE(constantTimeEquals(secret, secret + '!'));
    EXPECT_FALSE(constantTimeEquals("", secret));
    for (std::size_t i = 0; i < secret.size(); ++i) {
        for (int bit = 0; bit < 8; ++bit) {
            auto other = secret;
            other[i] = static_cast<char>(other[i] ^ (1 << bit));
            EXPECT_FALSE(constantTimeEquals(secret, other));
        }
    }
}

TEST(RandomTests, GivesAsManyBytesAsAskedAndNeverTheSame) {
    EXPECT_EQ(secureRandomBytes(0), "");
    // More than the kernel hands out uninterrupted in one call.
    EXPECT_EQ(secureRandomBytes(1'000'000).size(), 1'000'000U);
    std::set<std::string> seen;
    SecureRandomSource source;
    for (int i = 0; i < 100; ++i) {
        const auto hex = secureRandomHex(16);
        EXPECT_EQ(hex.size(), 32U);
        EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
        seen.insert(hex);
        seen.insert(source.bytes(16));
    }
    EXPECT_EQ(seen.size(), 200U);
}

}  // namespace
}  // namespace tarvo
