#include "TarvoHost/PaneListing.hpp"

namespace tarvo {

std::string OpenPane::sessionType() const {
    switch (kind) {
        case PaneKind::shell:
        case PaneKind::agent:
            return "terminal";
        case PaneKind::note:
            return "bit";
        case PaneKind::canvasPreview:
            return "canvasPreview";
        case PaneKind::browser:
            return "browser";
    }
    return {};
}

std::string OpenPane::status() const {
    if (!isTerminal()) return "open";
    return isRunning ? "running" : "exited";
}

}  // namespace tarvo
