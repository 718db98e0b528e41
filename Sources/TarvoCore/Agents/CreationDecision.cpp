#include "Agents/CreationDecision.hpp"

#include <fmt/format.h>

namespace tarvo {
namespace {

std::string counted(std::int64_t number, std::string_view noun) {
    return fmt::format("{} {}{}", number, noun, number == 1 ? "" : "s");
}

/// In the largest unit that divides it.
std::string told(std::int64_t intervalMS) {
    constexpr struct {
        std::int64_t millis;
        std::string_view name;
    } units[] = {{3'600'000, "hour"}, {60'000, "minute"}, {1000, "second"}};
    for (const auto& unit : units) {
        if (intervalMS % unit.millis == 0) return counted(intervalMS / unit.millis, unit.name);
    }
    return fmt::format("{} ms", intervalMS);
}

std::string words(const CreationDenial::RateLimited& denial) {
    return fmt::format(
        "Creation rate limit reached: agent {} may create at most {} per {}. This limit resets at {}.",
        denial.agentID, counted(denial.limit, displayName(denial.resource)), told(denial.intervalMS),
        iso8601Seconds(denial.resetsAtMS));
}

std::string words(const CreationDenial::CapExhausted& denial) {
    return fmt::format(
        "Creation cap reached: agent {} has created its maximum of {} and may not create more. This cap does "
        "not reset — a person must remove some, or raise the limit in TARVO.",
        denial.agentID, counted(denial.cap, displayName(denial.resource)));
}

std::string words(const CreationDenial::AgentCreationDepthExceeded& denial) {
    return fmt::format(
        "Agent {} was itself created by agent {}, and an agent created by an agent may not create further "
        "agents. Ask a person, or ask {}, to create it.",
        denial.agentID, denial.creatorAgentID, denial.creatorAgentID);
}

}  // namespace

std::string_view CreationDenial::code() const {
    return std::visit(
        overloaded{
            [](const RateLimited&) -> std::string_view { return "creation.rate-limited"; },
            [](const CapExhausted&) -> std::string_view { return "creation.cap-exhausted"; },
            [](const AgentCreationDepthExceeded&) -> std::string_view { return "creation.depth-exceeded"; },
        },
        reason);
}

std::optional<Milliseconds> CreationDenial::resetsAtMS() const {
    const auto* rateLimited = std::get_if<RateLimited>(&reason);
    return rateLimited != nullptr ? std::optional(rateLimited->resetsAtMS) : std::nullopt;
}

std::string CreationDenial::message() const {
    return std::visit([](const auto& denial) { return words(denial); }, reason);
}

}  // namespace tarvo
