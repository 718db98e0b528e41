#include "Platform/Time.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace tarvo {
namespace {

using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr std::int64_t secondsFrom1970To2001 = 978'307'200;
constexpr std::int64_t secondsPerDay = 86'400;
constexpr std::int64_t millisPerDay = secondsPerDay * 1000;
constexpr std::int64_t mostMillis = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t leastMillis = std::numeric_limits<std::int64_t>::min();

constexpr std::int64_t daysSince1970(int year, unsigned month, unsigned day) {
    const year_month_day date{std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
    return sys_days(date).time_since_epoch().count();
}

constexpr std::int64_t firstMillis = daysSince1970(0, 1, 1) * millisPerDay;
constexpr std::int64_t lastMillis = (daysSince1970(9999, 12, 31) + 1) * millisPerDay - 1;

/// Writes `value` in exactly `width` decimal digits over the text at `at`.
void putDigits(std::string& text, std::size_t at, std::size_t width, std::int64_t value) {
    for (std::size_t i = width; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
}

std::string render(Milliseconds instant, std::string form) {
    const std::int64_t millis = std::clamp(instant.value, firstMillis, lastMillis);
    const auto point = std::chrono::sys_time<std::chrono::milliseconds>(std::chrono::milliseconds(millis));
    const auto day = std::chrono::floor<std::chrono::days>(point);
    const year_month_day date(day);
    const std::int64_t withinDay = (point - day).count();
    putDigits(form, 0, 4, static_cast<int>(date.year()));
    putDigits(form, 5, 2, static_cast<unsigned>(date.month()));
    putDigits(form, 8, 2, static_cast<unsigned>(date.day()));
    putDigits(form, 11, 2, withinDay / 3'600'000);
    putDigits(form, 14, 2, withinDay / 60'000 % 60);
    putDigits(form, 17, 2, withinDay / 1000 % 60);
    if (form[19] == '.') putDigits(form, 20, 3, withinDay % 1000);
    return form;
}

/// Takes the parts of a text off its front; once one does not fit, `failed` stays set.
class Scanner {
  public:
    explicit Scanner(std::string_view text) : rest_(text) {}

    void expect(char c) {
        if (!take(c)) failed_ = true;
    }
    bool take(char c) {
        if (rest_.empty() || rest_.front() != c) return false;
        rest_.remove_prefix(1);
        return true;
    }
    int number(std::size_t digits) {
        int value = 0;
        for (std::size_t i = 0; i < digits; ++i) {
            if (!atDigit()) failed_ = true;
            if (failed_) return 0;
            value = value * 10 + takeDigit();
        }
        return value;
    }
    /// One digit at least; those beyond what a double can tell apart count for nothing.
    double fraction() {
        constexpr double precise = 1e15;
        double numerator = 0;
        double denominator = 1;
        if (!atDigit()) failed_ = true;
        while (atDigit()) {
            const int digit = takeDigit();
            if (denominator >= precise) continue;
            numerator = numerator * 10 + digit;
            denominator *= 10;
        }
        return numerator / denominator;
    }
    [[nodiscard]] bool isDone() const { return !failed_ && rest_.empty(); }

  private:
    [[nodiscard]] bool atDigit() const {
        return !rest_.empty() && rest_.front() >= '0' && rest_.front() <= '9';
    }
    int takeDigit() {
        const int digit = rest_.front() - '0';
        rest_.remove_prefix(1);
        return digit;
    }

    std::string_view rest_;
    bool failed_ = false;
};

year_month_day scanDay(Scanner& scanner) {
    const int year = scanner.number(4);
    scanner.expect('-');
    const auto month = static_cast<unsigned>(scanner.number(2));
    scanner.expect('-');
    const auto day = static_cast<unsigned>(scanner.number(2));
    return {std::chrono::year(year), std::chrono::month(month), std::chrono::day(day)};
}

std::int64_t secondsSince2001At(const year_month_day& day) {
    return sys_days(day).time_since_epoch().count() * secondsPerDay - secondsFrom1970To2001;
}

}  // namespace

Milliseconds operator+(Milliseconds instant, std::int64_t span) {
    Milliseconds sum;
    if (__builtin_add_overflow(instant.value, span, &sum.value))
        sum.value = span < 0 ? leastMillis : mostMillis;
    return sum;
}

Milliseconds operator-(Milliseconds instant, std::int64_t span) {
    Milliseconds difference;
    if (__builtin_sub_overflow(instant.value, span, &difference.value)) {
        difference.value = span < 0 ? mostMillis : leastMillis;
    }
    return difference;
}

std::int64_t operator-(Milliseconds later, Milliseconds earlier) {
    return (later - earlier.value).value;
}

Date Date::fromUnixSeconds(double seconds) {
    return {seconds - static_cast<double>(secondsFrom1970To2001)};
}

Date Date::fromMilliseconds(Milliseconds instant) {
    // Moved to 2001 in whole numbers, so that the one division gives the double nearest to the decimal
    // fraction.
    const std::int64_t since2001 = (instant - secondsFrom1970To2001 * 1000).value;
    return {static_cast<double>(since2001) / 1000.0};
}

double Date::unixSeconds() const {
    return secondsSince2001 + static_cast<double>(secondsFrom1970To2001);
}

Milliseconds Date::milliseconds() const {
    if (std::isnan(secondsSince2001)) return {};
    const double millis = secondsSince2001 * 1000.0;
    constexpr double bound = 9.2e18;
    if (millis >= bound) return {mostMillis};
    if (millis <= -bound) return {leastMillis};
    return Milliseconds{std::llround(millis)} + secondsFrom1970To2001 * 1000;
}

Clock::~Clock() = default;

Milliseconds SystemClock::now() const {
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return {std::chrono::floor<std::chrono::milliseconds>(sinceEpoch).count()};
}

std::string iso8601Seconds(Milliseconds instant) {
    return render(instant, "0000-00-00T00:00:00Z");
}

std::string iso8601Millis(Milliseconds instant) {
    return render(instant, "0000-00-00T00:00:00.000Z");
}

std::optional<Date> parseISO8601(std::string_view text) {
    Scanner scanner(text);
    const auto day = scanDay(scanner);
    scanner.expect('T');
    const int hour = scanner.number(2);
    scanner.expect(':');
    const int minute = scanner.number(2);
    scanner.expect(':');
    const int second = scanner.number(2);
    const double fraction = scanner.take('.') ? scanner.fraction() : 0;
    int offsetHour = 0;
    int offsetMinute = 0;
    int offsetSign = 1;
    if (!scanner.take('Z')) {
        if (scanner.take('-')) {
            offsetSign = -1;
        } else {
            scanner.expect('+');
        }
        offsetHour = scanner.number(2);
        scanner.expect(':');
        offsetMinute = scanner.number(2);
    }
    if (!scanner.isDone() || !day.ok()) return std::nullopt;
    if (hour > 23 || minute > 59 || second > 59 || offsetHour > 23 || offsetMinute > 59) return std::nullopt;
    const int offset = offsetSign * (offsetHour * 60 + offsetMinute) * 60;
    const int secondOfDay = hour * 3600 + minute * 60 + second;
    const std::int64_t seconds = secondsSince2001At(day) + secondOfDay - offset;
    const Date date{static_cast<double>(seconds) + fraction};
    // An offset, or a fraction that is rounded, may lead out of the years that can be written.
    const auto instant = date.milliseconds().value;
    if (instant < firstMillis || instant > lastMillis) return std::nullopt;
    return date;
}

std::optional<Date> parseDay(std::string_view text) {
    Scanner scanner(text);
    const auto day = scanDay(scanner);
    if (!scanner.isDone() || !day.ok()) return std::nullopt;
    return Date{static_cast<double>(secondsSince2001At(day))};
}

}  // namespace tarvo
