#include "Canvas/Migration/CanvasRestoreReport.hpp"

#include "Canvas/Migration/CountOf.hpp"

namespace tarvo {

std::string CanvasRestoreReport::summary() const {
    auto text = filesRestored == 0 ? std::string("Nothing was restored.")
                                   : "Restored " + countOf(filesRestored, "file") + " from the backup.";
    if (filesSetAside > 0) text += " " + countOf(filesSetAside, "file") + " set aside rather than deleted.";
    if (!failures.empty()) text += " " + countOf(failures.size(), "failure") + ".";
    return text;
}

}  // namespace tarvo
