#pragma once

#include "Platform/RootDirectory.hpp"

namespace tarvo {

/// Opens a directory as on a machine whose kernel does not keep paths beneath it.
struct RootDirectoryAccess {
    static RootDirectory openWalking(const std::filesystem::path& path) {
        auto root = RootDirectory::open(path).value();
        root.resolution_ = RootDirectory::Resolution::walk;
        return root;
    }
    static bool walks(const RootDirectory& root) {
        return root.resolution_ == RootDirectory::Resolution::walk;
    }
};

}  // namespace tarvo
