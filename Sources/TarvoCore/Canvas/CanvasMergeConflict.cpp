#include "Canvas/CanvasMergeConflict.hpp"

#include "Canvas/CanvasQuotedID.hpp"
#include "Platform/Result.hpp"

namespace tarvo {
namespace {

std::string named(CanvasElementProperty property) {
    return "`" + std::string(wireWord(property)) + "`";
}

}  // namespace

std::string CanvasMergeConflict::description() const {
    return std::visit(
        overloaded{
            [](const ExistenceChanged& c) {
                return "element " + quotedCanvasID(c.elementID) +
                       " was created, deleted or restored in the meantime, or would be by this operation "
                       "although others changed it";
            },
            [](const ConcurrentTextEdit& c) {
                return "the text of element " + quotedCanvasID(c.elementID) + " was changed by someone else";
            },
            [](const MembershipStale& c) {
                return "the frame, or an element that was to go with element " + quotedCanvasID(c.elementID) +
                       ", is gone";
            },
            [](const SameProperty& c) {
                return named(c.property) + " of element " + quotedCanvasID(c.elementID) +
                       " was changed by someone else";
            },
            [](const PropertiesNotIndependent& c) {
                return named(c.intervening) + " of element " + quotedCanvasID(c.elementID) +
                       " was changed by someone else, and " + named(c.incoming) +
                       " cannot be changed apart from it";
            },
            [](const HistoryUnavailable& c) {
                return "what changed since revision " + std::to_string(c.base) + " is no longer known" +
                       (c.oldestRetained ? "; the oldest change kept is that of revision " +
                                               std::to_string(*c.oldestRetained)
                                         : "");
            }},
        value);
}

}  // namespace tarvo
