#pragma once

#include <string_view>

namespace tarvo {

/// The marks on text that is generated from a `.fennimark` directory.
namespace FennimarkMarkers {

inline constexpr std::string_view start = "<!-- fennimark:start -->";
inline constexpr std::string_view end = "<!-- fennimark:end -->";
/// The first line of a file that is generated as a whole.
inline constexpr std::string_view managedHeader =
    "<!-- fennimark-managed: do not hand-edit — regenerated from .fennimark/* -->";
/// What tells such a file from one that a person wrote.
inline constexpr std::string_view managedSentinel = "fennimark-managed";

}  // namespace FennimarkMarkers

/// The two lines around a managed block, for file formats with comments of their own.
struct BlockMarkers {
    std::string_view start;
    std::string_view end;

    static const BlockMarkers fennimark;

    bool operator==(const BlockMarkers&) const = default;
};

inline constexpr BlockMarkers BlockMarkers::fennimark{FennimarkMarkers::start, FennimarkMarkers::end};

}  // namespace tarvo
