#include "Text/URL.hpp"

#include <gtest/gtest.h>

namespace tarvo {
namespace {

TEST(URLTests, GivesThePartsAsWritten) {
    const auto url = URL::parse(
        "HTTPS://me:s%20x@Example.com:8443/a/b%2Fc?q=a&b[]"
        "#top");
    EXPECT_FALSE(url);  // brackets belong to hosts alone
    URL full;
    full.scheme = "HTTPS";
    full.userInfo = "me:s%20x";
    full.host = "Example.com";
    full.port = 8443;
    full.path = "/a/b%2Fc";
    full.query = "q=a&b?/";
    full.fragment = "top/?";
    EXPECT_EQ(URL::parse("HTTPS://me:s%20x@Example.com:8443/a/b%2Fc?q=a&b?/#top/?"), full);

    EXPECT_EQ(URL::parse("mailto:a@b")->host, std::nullopt);
    EXPECT_EQ(URL::parse("file:///tmp")->host, "");
    EXPECT_EQ(URL::parse("http://[::1]:80")->host, "::1");
    EXPECT_EQ(URL::parse("http://a:")->port, std::nullopt);
    EXPECT_EQ(URL::parse("http://a:00080")->port, 80);
    EXPECT_EQ(URL::parse("http://münchen.de/straße?ü#ß")->host, "münchen.de");
    EXPECT_EQ(URL::parse("http://m%C3%BCnchen.de")->host, "m%C3%BCnchen.de");
    EXPECT_EQ(URL::parse("http://a@b")->host, "b");
}

TEST(URLTests, RefusesWhatIsNotExactlyOne) {
    for (const std::string_view text : {"",
                                        "example.com",
                                        "//example.com",
                                        ":",
                                        "1http://a",
                                        "ht tp://a",
                                        "http:\\\\a",
                                        "http://a\\b",
                                        "http://a b",
                                        "http://a/\x01",
                                        "http://a/%",
                                        "http://a/%4",
                                        "http://a/%4g",
                                        "http://a:65536",
                                        "http://a:8x",
                                        "http://a:-1",
                                        "http://a:1:2",
                                        "http://a%2Fb",
                                        "http://a%00b",
                                        "http://a%40b",
                                        "http://a@b@c",
                                        "http://[::1",
                                        "http://::1",
                                        "http://[::1]x",
                                        "http://[fe80::1%25eth0]",
                                        "http://[v1.a]",
                                        "http://a<b",
                                        "http://a/\"",
                                        "http://a/{x}",
                                        "http://a/\xff",
                                        "http://a/\xed\xa0\x80",
                                        "http://a/\u0085",
                                        "http://a/\u202Fb\U000F0000"}) {
        EXPECT_FALSE(URL::parse(text)) << text;
    }
    EXPECT_FALSE(URL::parse("http://a/" + std::string(URL::maxBytes, 'x')));
}

TEST(URLTests, KnowsIPv6Addresses) {
    for (const char* text : {"::", "::1", "1::", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:7::", "::2:3:4:5:6:7:8",
                             "FE80::abcd", "::ffff:192.168.0.1", "1:2:3:4:5:6:1.2.3.4", "64:ff9b::0.0.0.0"}) {
        EXPECT_TRUE(URL::parse("http://[" + std::string(text) + "]/")) << text;
    }
    for (const char* text : {"", ":", "1", ":::", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1::2::3", "12345::",
                             "g::", "1:2:3:4::5:6:7:8", ":1::", "1:", "1.2.3.4", "1.2.3.4::", "::1.2.3",
                             "::256.1.1.1", "::01.2.3.4", "::1.2.3.4:5", "1:2:3:4:5:6:7:1.2.3.4"}) {
        EXPECT_FALSE(URL::parse("http://[" + std::string(text) + "]/")) << text;
    }
}

}  // namespace
}  // namespace tarvo
