#include "Providers/HomeDirectoryGuard.hpp"

#include <algorithm>

#include "Platform/StandardPath.hpp"

namespace tarvo {

bool HomeDirectoryGuard::isHomeOrAncestor(const std::filesystem::path& path,
                                          const std::filesystem::path& home) {
    if (home.empty()) return false;
    const auto candidate = standardPath(path);
    const auto guarded = standardPath(home);
    return std::mismatch(candidate.begin(), candidate.end(), guarded.begin(), guarded.end()).first ==
           candidate.end();
}

}  // namespace tarvo
