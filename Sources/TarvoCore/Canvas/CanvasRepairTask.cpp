#include "Canvas/CanvasRepairTask.hpp"

#include "Platform/Result.hpp"

namespace tarvo {

std::string CanvasRepairTask::description(const Kind& kind) {
    return std::visit(
        overloaded{
            [](const PortableDocumentUnreadable& document) {
                return document.path +
                       " could not be read; it was left untouched rather than overwritten with a "
                       "document carrying default appState and no files";
            },
            [](const PortableDocumentWriteFailed& document) {
                return document.path + " could not be written; the committed events are unaffected";
            },
            [](const ForeignDrawingKept& drawing) {
                return drawing.path + " held " + std::to_string(drawing.elementCount) +
                       " element(s) that no event of this canvas tells, so another program drew there. "
                       "The canvas is kept by its event log, and the file was brought in line with "
                       "that; as it was, it is kept as " +
                       drawing.copyPath +
                       ", which any Excalidraw opens: what is missed can be drawn again from there";
            },
            [](const ForeignDrawingNotKept& drawing) {
                return drawing.path + " holds " + std::to_string(drawing.elementCount) +
                       " element(s) that no event of this canvas tells, and could not be copied; it "
                       "was left as it is, and does not show the canvas any more. Make room for a "
                       "copy beside it, or move it away";
            },
            [](const LogStopped& log) {
                return "the event log cannot be opened past its last verified revision: " +
                       log.stop.description();
            }},
        kind);
}

}  // namespace tarvo
