#include "Canvas/CanvasRepairTask.hpp"

#include "Platform/Result.hpp"

namespace tarvo {

std::string CanvasRepairTask::description(const Kind& kind) {
    return std::visit(
        overloaded{[](const PortableDocumentUnreadable& document) {
                       return document.path +
                              " could not be read; it was left untouched rather than overwritten with a "
                              "document carrying default appState and no files";
                   },
                   [](const PortableDocumentWriteFailed& document) {
                       return document.path + " could not be written; the committed events are unaffected";
                   },
                   [](const LogStopped& log) {
                       return "the event log cannot be opened past its last verified revision: " +
                              log.stop.description();
                   }},
        kind);
}

}  // namespace tarvo
