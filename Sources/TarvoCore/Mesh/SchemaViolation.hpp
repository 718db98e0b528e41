#pragma once

#include <string>

namespace tarvo {

/// Why the payload of an extension cannot be read.
struct SchemaViolation {
    std::string reason;
    bool operator==(const SchemaViolation&) const = default;
};

}  // namespace tarvo
