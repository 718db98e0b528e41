#include "JSON/JSONNumbers.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "JSON/JSONReader.hpp"
#include "JSON/JSONWriter.hpp"

namespace tarvo {
namespace {

/// A decimal number in the one form that equal numbers share: 0.`digits` times ten to the `exponent`, the
/// digits with no zero at either end. Zero has no digits.
struct Decimal {
    bool isNegative = false;
    std::string digits{};
    std::int64_t exponent = 0;

    bool operator==(const Decimal&) const = default;
};

std::int64_t exponentOf(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    std::int64_t value = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    constexpr std::int64_t beyondAnyText = std::numeric_limits<std::int64_t>::max() / 2;
    if (result.ec == std::errc::result_out_of_range)
        return text.starts_with('-') ? -beyondAnyText : beyondAnyText;
    return value;
}

/// Of a number as JSON's grammar has it.
Decimal decimal(std::string_view number) {
    Decimal result;
    result.isNegative = number.starts_with('-');
    if (result.isNegative) number.remove_prefix(1);
    if (const auto e = number.find_first_of("eE"); e != std::string_view::npos) {
        result.exponent = exponentOf(number.substr(e + 1));
        number = number.substr(0, e);
    }
    const auto point = number.find('.');
    result.digits = number.substr(0, point);
    result.exponent += static_cast<std::int64_t>(result.digits.size());
    if (point != std::string_view::npos) result.digits += number.substr(point + 1);
    const auto last = result.digits.find_last_not_of('0');
    if (last == std::string::npos) return {.isNegative = result.isNegative};
    result.digits.resize(last + 1);
    const auto first = result.digits.find_first_not_of('0');
    result.digits.erase(0, first);
    result.exponent -= static_cast<std::int64_t>(first);
    return result;
}

bool survives(std::string_view number) {
    const auto value = JSONReader(number).number();
    if (!value) return false;
    std::string written;
    JSONWriter(written).number(*value);
    return written == number || decimal(written) == decimal(number);
}

bool nextSurvives(JSONReader& reader) {
    switch (reader.kind()) {
        case JSONKind::number: {
            const auto number = reader.numberText();
            return number && survives(*number);
        }
        case JSONKind::array:
            reader.beginArray();
            while (reader.nextElement()) {
                if (!nextSurvives(reader)) return false;
            }
            return !reader.failed();
        case JSONKind::object:
            reader.beginObject();
            while (reader.nextKey()) {
                if (!nextSurvives(reader)) return false;
            }
            return !reader.failed();
        default:
            return reader.skip();
    }
}

}  // namespace

bool numbersSurvive(std::string_view json) {
    JSONReader reader(json);
    return nextSurvives(reader) && reader.finish();
}

}  // namespace tarvo
