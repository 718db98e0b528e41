#pragma once

#include <filesystem>
#include <vector>

#include "Platform/RootDirectory.hpp"
#include "Providers/MaterializationExecutor.hpp"

namespace tarvo {

/// What earlier runs generated and no plan writes any more, since its source is gone or in no layer of this
/// run. Providers would go on reading it as if it were there.
namespace ProviderLeftovers {

struct Leftover {
    /// A file that is ours as a whole, or the block in one that is shared with a person.
    enum class Kind { file, block };

    std::filesystem::path path;
    Kind kind = Kind::file;

    bool operator==(const Leftover&) const = default;
};

/// Looks through the places in the project that plans write to, for what was in none of those that had these
/// outcomes. A link counts when it leads to a source in a `.fennimark` directory that is gone.
[[nodiscard]] std::vector<Leftover> find(const std::vector<MaterializationExecutor::Outcome>& outcomes,
                                         const RootDirectory& root);

/// Removes them, each after another look: what a person has taken over meanwhile stays. A directory of a
/// skill's goes with the last file in it, and a shared file when it held nothing but the block.
[[nodiscard]] MaterializationExecutor::Outcome remove(const std::vector<Leftover>& leftovers,
                                                      const RootDirectory& root);

}  // namespace ProviderLeftovers
}  // namespace tarvo
