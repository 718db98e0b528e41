#include "MCP/Tools/MCPToolArguments.hpp"

#include <cmath>

#include "Text/WhiteSpace.hpp"

namespace tarvo {

std::optional<std::string> MCPToolArguments::string(std::string_view key) const {
    const auto* value = arguments_.find(key);
    const auto* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr ? std::optional(*text) : std::nullopt;
}

std::optional<std::string> MCPToolArguments::text(std::string_view key) const {
    const auto whole = string(key);
    if (!whole) return std::nullopt;
    const auto inner = trimmed(*whole);
    return inner.empty() ? std::nullopt : std::optional<std::string>(inner);
}

std::optional<bool> MCPToolArguments::bool_(std::string_view key) const {
    const auto* value = arguments_.find(key);
    return value != nullptr ? value->boolValue() : std::nullopt;
}

std::optional<std::int64_t> MCPToolArguments::integer(std::string_view key) const {
    const auto* value = arguments_.find(key);
    return value != nullptr ? value->asInt() : std::nullopt;
}

std::optional<UUID> MCPToolArguments::uuid(std::string_view key) const {
    const auto text = string(key);
    return text ? UUID::parse(*text) : std::nullopt;
}

std::optional<Date> MCPToolArguments::date(std::string_view key) const {
    const auto text = string(key);
    return text ? parseDate(*text) : std::nullopt;
}

bool MCPToolArguments::hasMalformedUUID(std::string_view key) const {
    return arguments_.contains(key) && !uuid(key);
}

bool MCPToolArguments::hasMalformedDate(std::string_view key) const {
    return arguments_.contains(key) && !date(key);
}

std::string MCPToolArguments::render(Date date) {
    // The second that has begun, also when only the last half millisecond of it is left.
    return iso8601Seconds(Date{std::floor(date.secondsSince2001)}.milliseconds());
}

std::optional<Date> MCPToolArguments::parseDate(std::string_view text) {
    if (const auto instant = parseISO8601(text)) return instant;
    return parseDay(text);
}

}  // namespace tarvo
