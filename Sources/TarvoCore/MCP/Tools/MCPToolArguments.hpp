#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "JSON/JSONValue.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Reads a call's arguments, which the caller keeps. Nothing here fails: a value of the wrong kind counts as
/// absent.
class MCPToolArguments {
  public:
    explicit MCPToolArguments(const JSONObject& arguments) : arguments_(arguments) {}

    /// As it stands.
    [[nodiscard]] std::optional<std::string> string(std::string_view key) const;
    /// Without the white space around it; absent when nothing is left.
    [[nodiscard]] std::optional<std::string> text(std::string_view key) const;
    [[nodiscard]] std::optional<bool> bool_(std::string_view key) const;
    /// A whole number that fits 64 bits.
    [[nodiscard]] std::optional<std::int64_t> integer(std::string_view key) const;
    [[nodiscard]] std::optional<UUID> uuid(std::string_view key) const;
    [[nodiscard]] std::optional<Date> date(std::string_view key) const;

    /// Present without yielding a value, so that an identifier that cannot be read is refused and never taken
    /// for one left out.
    [[nodiscard]] bool hasMalformedUUID(std::string_view key) const;
    [[nodiscard]] bool hasMalformedDate(std::string_view key) const;

    /// "2026-11-24T21:42:04Z"
    static std::string render(Date date);
    /// An internet date-time, with or without a fraction, or a day such as "2026-01-02", which is its
    /// midnight in UTC.
    static std::optional<Date> parseDate(std::string_view text);

  private:
    const JSONObject& arguments_;
};

}  // namespace tarvo
