#pragma once

#include <map>
#include <string>

#include "Configuration/Provenance.hpp"
#include "JSON/JSONValue.hpp"

namespace tarvo {

/// The settings in force, with the source of every leaf.
struct ResolvedSettings {
    /// An object in all normal cases.
    JSONValue values = JSONObject{};
    /// By leaf path: the keys from the root joined with ".". Arrays, scalars, null and empty objects are
    /// leaves, and nothing inside an array has a path of its own. A "." within a key is not told apart from
    /// one between keys.
    std::map<std::string, Provenance> provenance;

    static ResolvedSettings empty() { return {}; }

    bool operator==(const ResolvedSettings&) const = default;
};

}  // namespace tarvo
