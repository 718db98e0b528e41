#pragma once

#include <algorithm>
#include <cstdint>
#include <map>
#include <string_view>

#include "JSON/JSONForms.hpp"

namespace tarvo {

/// What an agent can create.
enum class CreatableResource { session, browserWindow, canvas, agent };

template <>
inline constexpr auto wire<CreatableResource> =
    words<CreatableResource>({{CreatableResource::session, "session"},
                              {CreatableResource::browserWindow, "browserWindow"},
                              {CreatableResource::canvas, "canvas"},
                              {CreatableResource::agent, "agent"}});

constexpr std::string_view displayName(CreatableResource resource) {
    constexpr auto names = words<CreatableResource>({{CreatableResource::session, "terminal session"},
                                                     {CreatableResource::browserWindow, "browser window"},
                                                     {CreatableResource::canvas, "canvas"},
                                                     {CreatableResource::agent, "agent"}});
    return names.word(resource);
}

/// How many of one resource an agent may create: so many within any stretch of `intervalMS`, and so many
/// ever.
struct CreationLimit {
    std::int64_t maxPerInterval = 1;
    std::int64_t intervalMS = 1;
    std::int64_t totalCap = 1;

    constexpr CreationLimit() = default;
    /// Each is at least 1 here. What was stored is taken as it stands.
    constexpr CreationLimit(std::int64_t perInterval, std::int64_t interval, std::int64_t cap)
        : maxPerInterval(std::max<std::int64_t>(perInterval, 1)),
          intervalMS(std::max<std::int64_t>(interval, 1)),
          totalCap(std::max<std::int64_t>(cap, 1)) {}

    bool operator==(const CreationLimit&) const = default;
};

template <>
inline constexpr auto wire<CreationLimit> = record(required("maxPerInterval", &CreationLimit::maxPerInterval),
                                                   required("intervalMS", &CreationLimit::intervalMS),
                                                   required("totalCap", &CreationLimit::totalCap));

struct CreationLimitTable {
    std::map<CreatableResource, CreationLimit> limits;

    static CreationLimitTable default_();
    /// For a resource without an entry.
    static constexpr CreationLimit fallback{3, 60'000, 10};

    [[nodiscard]] const CreationLimit& operator[](CreatableResource resource) const;

    bool operator==(const CreationLimitTable&) const = default;
};

/// The map's key is no text, so its form is a list.
template <>
inline constexpr auto wire<CreationLimitTable> =
    record(required<AlternatingPairs>("limits", &CreationLimitTable::limits));

}  // namespace tarvo
