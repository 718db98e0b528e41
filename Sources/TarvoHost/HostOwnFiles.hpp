#pragma once

#include <filesystem>

#include "TarvoHost/HostPaths.hpp"

namespace tarvo {

/// Whether a file written at the path would come into the host's state, the agents' homes excepted: by
/// whatever way there, through links or "..", and also where no such file is yet. True when that cannot be
/// told. A path whose directory is not there leads nowhere, so not there either.
[[nodiscard]] bool isAmongOwnFiles(const std::filesystem::path& file, const HostPaths& paths);

}  // namespace tarvo
