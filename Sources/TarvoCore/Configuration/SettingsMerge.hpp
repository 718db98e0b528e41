#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "Configuration/Provenance.hpp"
#include "Configuration/ResolvedSettings.hpp"
#include "JSON/JSONValue.hpp"

namespace tarvo {

/// Settings as one source has them.
struct SettingsOverlay {
    JSONValue value;
    Provenance provenance;

    bool operator==(const SettingsOverlay&) const = default;
};

/// How settings are laid over one another, and the paths their leaves go by.
namespace SettingsMerge {

/// The overlay laid over the base: objects merge key by key, all else is replaced, `null` included. What the
/// overlay says is credited to its provenance, what remains of the base keeps its own, and what was replaced
/// leaves no entry behind. `path` is where both stand in the whole.
[[nodiscard]] ResolvedSettings merge(ResolvedSettings base, const SettingsOverlay& overlay,
                                     std::string_view path = {});

/// The paths of all leaves by the order of their keys. A value that is no object, or an empty one, is itself
/// a leaf and goes by the prefix.
[[nodiscard]] std::vector<std::string> leafPaths(const JSONValue& of, std::string_view prefix = {});

/// The bytes that all leaf paths take together. Keys are repeated in the path of every leaf beneath, so it
/// can be the square of the text's length.
[[nodiscard]] std::size_t leafPathBytes(const JSONValue& of);

}  // namespace SettingsMerge
}  // namespace tarvo
