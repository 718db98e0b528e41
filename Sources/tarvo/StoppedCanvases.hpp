#pragma once

#include <functional>

#include "TarvoHost/CanvasCatalogue.hpp"
#include "TarvoHost/HostLock.hpp"
#include "TarvoHost/HostPaths.hpp"

namespace tarvo::commands {

enum class CanvasAccess { read, change };

/// Does the work while no host can run, and tells what is amiss with the files as a whole. A lock that is not
/// to be had is told and gives the exit status; so is what the work gives.
int withStoppedCanvases(const HostPaths& paths, CanvasAccess access,
                        const std::function<int(const CanvasCatalogue&)>& work);

/// The same with the one canvas that is meant.
int withStoppedCanvas(const HostPaths& paths, CanvasAccess access, const std::string& canvas,
                      const std::string& workspace,
                      const std::function<int(const CanvasCatalogue&, const CanvasOnDisk&)>& work);

}  // namespace tarvo::commands
