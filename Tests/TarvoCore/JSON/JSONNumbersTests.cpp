#include "JSON/JSONNumbers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "JSON/JSONValue.hpp"

namespace tarvo {
namespace {

TEST(JSONNumbersTests, ANumberSurvivesWhenItsEveryDigitDoes) {
    for (const std::string number :
         {"0", "-0", "0.0", "-0.0e7", "7", "-1.50", "1e3", "1E+3", "0.001e6", "9007199254740992",
          "9007199254740994", "0.1", "123456.789", "1e22", "100000000000000000000", "1.7976931348623157e308",
          "5e-324", "0e99999999999999999999"}) {
        EXPECT_TRUE(numbersSurvive(number)) << number;
        EXPECT_TRUE(numbersSurvive("{\"a\": [true, {\"b\": " + number + "}], \"c\": null}")) << number;
    }
    for (const std::string number :
         {"9007199254740993", "-9007199254740993", "12345678901234567890", "0.1000000000000000055", "1e-400",
          "1e-99999999999999999999", "1e400", "1e99999999999999999999", "1234567890.12345678901"}) {
        EXPECT_FALSE(numbersSurvive(number)) << number;
        EXPECT_FALSE(numbersSurvive("[0, [" + number + "], 1]")) << number;
    }
    for (const std::string noJSON : {"", "[1,]", "1 2", "{\"a\": 1", "01"})
        EXPECT_FALSE(numbersSurvive(noJSON)) << noJSON;
}

}  // namespace
}  // namespace tarvo
