#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Configuration/Provenance.hpp"

namespace tarvo {

/// A memory file: each layer that has one of the name adds to it, none replaces another's.
struct ResolvedProse {
    struct Segment {
        std::string text;
        Provenance provenance;

        bool operator==(const Segment&) const = default;
    };

    std::vector<Segment> segments;

    /// The segments' texts with two line feeds between them.
    [[nodiscard]] std::string joined() const;
    /// The bytes of `joined()`.
    [[nodiscard]] std::size_t byteCount() const;

    bool operator==(const ResolvedProse&) const = default;
};

}  // namespace tarvo
