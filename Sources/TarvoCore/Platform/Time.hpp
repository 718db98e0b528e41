#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

/// An instant as whole milliseconds since 1970-01-01T00:00:00Z. Sums beyond 64 bits stay at the nearest end.
struct Milliseconds {
    std::int64_t value = 0;

    auto operator<=>(const Milliseconds&) const = default;
    /// The instant that many milliseconds later, or earlier.
    friend Milliseconds operator+(Milliseconds instant, std::int64_t span);
    friend Milliseconds operator-(Milliseconds instant, std::int64_t span);
    /// The milliseconds from `earlier` to `later`.
    friend std::int64_t operator-(Milliseconds later, Milliseconds earlier);
};

/// An instant as seconds since 2001-01-01T00:00:00Z, with whatever fraction a double can hold.
struct Date {
    double secondsSince2001 = 0;

    [[nodiscard]] static Date fromUnixSeconds(double seconds);
    [[nodiscard]] static Date fromMilliseconds(Milliseconds instant);
    [[nodiscard]] double unixSeconds() const;
    /// The nearest whole millisecond; out of range the nearest end, and 1970 for what is no number.
    [[nodiscard]] Milliseconds milliseconds() const;

    auto operator<=>(const Date&) const = default;
};

/// What time it is, so that a test can say it.
struct Clock {
    Clock() = default;
    Clock(const Clock&) = delete;
    Clock& operator=(const Clock&) = delete;
    virtual ~Clock();
    /// May be called from several threads.
    [[nodiscard]] virtual Milliseconds now() const = 0;
};

/// The machine's own clock, which may be set back.
struct SystemClock final : Clock {
    [[nodiscard]] Milliseconds now() const override;
};

// Text of an instant in the internet date-time form (RFC 3339, a profile of ISO 8601), in the proleptic
// Gregorian calendar, years 0000 to 9999.

/// "2026-11-24T21:42:04Z": the fraction is cut off, and an instant outside the years is taken to their
/// nearest end.
[[nodiscard]] std::string iso8601Seconds(Milliseconds instant);
/// "2026-11-24T21:42:04.123Z"; otherwise as above.
[[nodiscard]] std::string iso8601Millis(Milliseconds instant);

/// Reads a date-time with or without a fraction of any length, ending in "Z" or an offset "+hh:mm" or
/// "-hh:mm". Nothing else passes: no lower-case letters, no blanks, no day that is not in the calendar, no
/// second 60.
[[nodiscard]] std::optional<Date> parseISO8601(std::string_view text);

/// Reads "2026-01-02" as the midnight, in UTC, at which that day begins.
[[nodiscard]] std::optional<Date> parseDay(std::string_view text);

}  // namespace tarvo
