#pragma once

#include <cstddef>
#include <string>

namespace tarvo {

/// A memory file has grown beyond what is advised; nothing is cut for it.
struct BudgetWarning {
    /// The memory file's name.
    std::string scope;
    std::size_t byteCount = 0;
    std::size_t capBytes = 0;

    bool operator==(const BudgetWarning&) const = default;
};

}  // namespace tarvo
