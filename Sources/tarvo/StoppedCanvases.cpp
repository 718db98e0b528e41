#include "StoppedCanvases.hpp"

#include "Commands.hpp"
#include "Printing.hpp"

namespace tarvo::commands {

int withStoppedCanvases(const HostPaths& paths, CanvasAccess access,
                        const std::function<int(const CanvasCatalogue&)>& work) {
    const auto lock =
        access == CanvasAccess::read ? HostLock::share(paths.lock()) : HostLock::takeForWork(paths.lock());
    if (!lock) {
        printing::error(lock.error());
        return failed;
    }
    const CanvasCatalogue catalogue(paths, SystemClock());
    if (access == CanvasAccess::change) catalogue.removeUnfinishedWrites();
    for (const auto& notice : catalogue.notices()) printing::error(notice);
    return work(catalogue);
}

int withStoppedCanvas(const HostPaths& paths, CanvasAccess access, const std::string& canvas,
                      const std::string& workspace,
                      const std::function<int(const CanvasCatalogue&, const CanvasOnDisk&)>& work) {
    return withStoppedCanvases(paths, access, [&](const CanvasCatalogue& catalogue) {
        const auto found = catalogue.find(canvas, workspace);
        if (found) return work(catalogue, *found);
        printing::error(found.error());
        return failed;
    });
}

}  // namespace tarvo::commands
