#include "TarvoHost/HostOwnFiles.hpp"

#include <sys/stat.h>

#include <optional>
#include <system_error>
#include <utility>

namespace tarvo {
namespace {

namespace fs = std::filesystem;

using Identity = std::pair<dev_t, ino_t>;

std::optional<Identity> identityOf(const fs::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return std::nullopt;
    return Identity{status.st_dev, status.st_ino};
}

}  // namespace

bool isAmongOwnFiles(const fs::path& file, const HostPaths& paths) {
    std::error_code failed;
    auto directory = fs::canonical(fs::absolute(file).parent_path(), failed);
    if (failed == std::errc::no_such_file_or_directory || failed == std::errc::not_a_directory) return false;
    if (failed) return true;
    // A file system can be seen in several places, so the directories themselves are compared, not their
    // names.
    const auto state = identityOf(paths.state());
    const auto homes = identityOf(paths.agentHomes());
    while (state) {
        const auto identity = identityOf(directory);
        if (identity == state) return true;
        if (!identity) return true;
        if (identity == homes || directory == directory.parent_path()) return false;
        directory = directory.parent_path();
    }
    return false;
}

}  // namespace tarvo
