#include "Canvas/CanvasOperationRejection.hpp"

#include <limits>

#include "Canvas/CanvasQuotedID.hpp"
#include "Platform/Result.hpp"

namespace tarvo {
namespace {

std::string workspaceText(const std::optional<UUID>& id) {
    return id ? "workspace " + id->text() : "no workspace";
}

std::string tooLarge(const std::string& what, std::int64_t actual, std::int64_t limit,
                     const std::string& unit) {
    return what + " has " + std::to_string(actual) + " " + unit + "; at most " + std::to_string(limit) +
           " are allowed.";
}

std::string pauseText(CanvasPauseReason reason) {
    switch (reason) {
        case CanvasPauseReason::manual:
            return "was paused by a person";
        case CanvasPauseReason::conflictLoop:
            return "was paused after too many conflicts in a row";
        case CanvasPauseReason::allAgents:
            return "is paused, as all agents are,";
    }
    return {};
}

}  // namespace

std::string CanvasOperationRejection::message() const {
    return std::visit(
        overloaded{
            [](const WorkspaceMismatch& r) {
                return "The canvas belongs to " + workspaceText(r.expected) +
                       ", but the operation comes from " + workspaceText(r.actual) +
                       ". Name a canvas of your own workspace.";
            },
            [](const Unauthorized& r) {
                return "The role of " + quotedCanvasID(r.actor) + " on this canvas is " +
                       std::string(wireWord(r.role)) +
                       ", which does not permit this. The person you work with can give it a higher one: "
                       "tarvo canvas grant CANVAS " +
                       quotedCanvasID(r.actor) + " editor (or owner). Ask them.";
            },
            [](const EmptyPatch& r) {
                return "The patch of element " + quotedCanvasID(r.id) +
                       " changes nothing. Give at least one property, or leave the patch out.";
            },
            [](const ReasonTooLong& r) {
                return tooLarge("The reason", r.actual, r.limit, "characters") + " Shorten it.";
            },
            [](const ActorNameInvalid& r) {
                return "The actor's name " + quotedCanvasID(r.actor) +
                       " cannot be shown: a name has 1 to 80 characters and no control characters.";
            },
            [](const UnknownElement& r) {
                return "The canvas has no live element " + quotedCanvasID(r.id) +
                       ". Look the ids up with canvas_get_state; a deleted element comes back with "
                       "canvas_restore_elements.";
            },
            [](const ElementLocked& r) {
                return "Element " + quotedCanvasID(r.id) +
                       " is locked. Leave it as it is, or unlock it first with canvas_lock_elements.";
            },
            [](const DuplicateElement& r) {
                return "The id " + quotedCanvasID(r.id) +
                       " is there already, or stands twice in the operation. Use each id once, and a new one "
                       "for what is new.";
            },
            [](const SelfConnection& r) {
                return "An arrow cannot join element " + quotedCanvasID(r.id) +
                       " to itself. Name two different elements and an arrow that is neither.";
            },
            [](const NonFiniteGeometry& r) {
                return "Element " + quotedCanvasID(r.id) +
                       " would get a number that is not finite. Use ordinary coordinates and sizes.";
            },
            [](const InvalidOrganisationID& r) {
                return "The id " + quotedCanvasID(r.id) +
                       " cannot be used: an id has 1 to 128 characters, and that of a frame names an element "
                       "of "
                       "type frame.";
            },
            [](const DuplicateGroupID& r) {
                return "An element would be in group " + quotedCanvasID(r.id) +
                       " twice. Use another group id, or leave out the elements that are in the group "
                       "already.";
            },
            [](const SelfContainment& r) {
                return "Frame " + quotedCanvasID(r.id) +
                       " would contain itself. Take it, and what contains it, out of the elements to be "
                       "framed.";
            },
            [](const UnencodableOperation& r) {
                return "The operation " + r.kind +
                       " cannot be stored as it stands: every number must be finite, and every new element "
                       "needs a "
                       "type.";
            },
            [](const TooManyElements& r) {
                return tooLarge("The operation", r.actual, r.limit, "elements") +
                       " Split it into several operations.";
            },
            [](const PayloadTooLarge& r) {
                return tooLarge("The operation", r.actual, r.limit, "bytes") +
                       " Split it into several operations.";
            },
            [](const TextTooLong& r) {
                return "The text of " + quotedCanvasID(r.id) + " is " + std::to_string(r.actual) +
                       " long; at most " + std::to_string(r.limit) + " is allowed. Shorten it.";
            },
            [](const AttachmentTooLarge& r) {
                return tooLarge("The image of element " + quotedCanvasID(r.id), r.actual, r.limit, "bytes") +
                       " Use a smaller image.";
            },
            [](const RateLimited& r) {
                const auto when = r.retryAfterMS == std::numeric_limits<std::int64_t>::max()
                                      ? std::string("Do not retry in this session.")
                                      : "Retry after " + std::to_string(r.retryAfterMS) +
                                            " ms, and put more into one operation.";
                return "Too many operations by " + quotedCanvasID(r.actor) + " in a short time. " + when;
            },
            [](const SessionBudgetExhausted& r) {
                return quotedCanvasID(r.actor) + " has used up its " + std::to_string(r.limit) +
                       " operations of this session. Stop changing canvases and tell the person you work "
                       "with; the count begins anew when the host does.";
            },
            [](const TooManyRetries& r) {
                return "You have retried this operation, a change of this kind of the same elements, more "
                       "than " +
                       std::to_string(r.limit) +
                       " times, so it is refused now. Read the canvas again with canvas_get_state and do "
                       "something else, or ask the person you work with to let you try again: "
                       "tarvo canvas resume " +
                       quotedCanvasID(r.actor);
            },
            [](const ActorPaused& r) {
                const bool isAll = r.reason == CanvasPauseReason::allAgents;
                return quotedCanvasID(r.actor) + " " + pauseText(r.reason) +
                       " and may not change canvases. Wait until the person you work with ends that with "
                       "tarvo canvas resume " +
                       (isAll ? "--all" : quotedCanvasID(r.actor)) +
                       "; they may not know of it, so tell them.";
            },
            [](const EmptyOperation&) -> std::string {
                return "The operation does nothing: it names no elements or no one, or its comment is blank. "
                       "Name "
                       "what to change.";
            },
            [](const ReasonEmpty&) -> std::string {
                return "A change needs a reason. Tell in one line why you make it.";
            },
            [](const ReasonNotPlainText&) -> std::string {
                return "The reason holds control characters. Use plain text on one line.";
            }},
        value);
}

}  // namespace tarvo
