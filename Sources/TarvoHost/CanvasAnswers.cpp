#include "TarvoHost/CanvasAnswers.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "Canvas/CanvasAdvice.hpp"
#include "Canvas/CanvasQuotedID.hpp"
#include "Canvas/Migration/CountOf.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

JSONArray idsOf(const std::vector<std::string>& ids) {
    const auto listed = std::min(ids.size(), CanvasAnswers::maxListedIDs);
    return {ids.begin(), ids.begin() + static_cast<std::ptrdiff_t>(listed)};
}

/// The element at the end of an arrow that is bound there.
JSONValue boundTo(const CanvasElement& arrow, std::string_view end) {
    const auto* binding = arrow.extra.find(end);
    const auto* id = binding != nullptr ? (*binding)["elementId"] : nullptr;
    return id != nullptr ? *id : JSONValue();
}

void setIf(JSONObject& object, bool condition, std::string_view key, JSONValue value) {
    if (condition) object.set(key, std::move(value));
}

/// "createElements of 2 elements (a, b)"; empty when nobody knows any more.
std::string wordsFor(const CanvasActivityEntry& done) {
    if (done.operationKind.empty()) return "";
    std::vector<std::string> ids;
    for (const auto& id : done.targetIDs) ids.push_back(quotedCanvasID(id));
    const auto count =
        std::max(static_cast<std::size_t>(std::max<std::int64_t>(done.targetCount, 0)), ids.size());
    if (count > ids.size()) ids.push_back(fmt::format("{} more", count - ids.size()));
    return fmt::format("{} of {}{}", done.operationKind, countOf(count, "element"),
                       ids.empty() ? "" : fmt::format(" ({})", fmt::join(ids, ", ")));
}

/// Nothing was done: what the key was used for is what there is to tell.
MCPToolOutcome doneBefore(const std::string& canvasID, const CanvasApplyOutcome::Applied& change) {
    const auto& done = change.entry;
    const auto words = wordsFor(done);
    JSONObject answer{{"canvasId", canvasID}, {"status", "applied"}, {"wasDoneBefore", true}};
    answer.set("revision", change.state.revision);
    answer.set("doneAtRevision", done.revision);
    if (!words.empty()) {
        answer.set("changed", idsOf(done.targetIDs));
        answer.set("changedCount", done.targetCount);
    }
    answer.set(
        "detail",
        fmt::format("Nothing was done now: you used this idempotencyKey before, for the change at "
                    "revision {}{}. If that is this change, it stands, and there is nothing to repeat. "
                    "If this is another change, send it with another key. If you are unsure, look with "
                    "canvas_get_state. The canvas is at revision {} now: pass that as expectedRevision "
                    "with your next change.",
                    done.revision, words.empty() ? "" : ": " + words, change.state.revision));
    return MCPToolOutcome::ok(std::move(answer));
}

/// Whether the operation left every element that it names as it was, but for the marks of a change.
bool leftAsItWas(const CanvasOperation& operation, const CanvasDocument& before,
                 const CanvasDocument& after) {
    if (!std::holds_alternative<CanvasOperation::UpdateElements>(operation.value) &&
        !std::holds_alternative<CanvasOperation::MoveElements>(operation.value))
        return false;
    const auto targets = operation.targetIDs();
    return std::all_of(targets.begin(), targets.end(), [&](const std::string& id) {
        const auto* old = before.element(id);
        const auto* now = after.element(id);
        if (old == nullptr || now == nullptr) return false;
        auto unmarked = *now;
        unmarked.version = old->version;
        unmarked.versionNonce = old->versionNonce;
        unmarked.updated = old->updated;
        return unmarked == *old;
    });
}

MCPToolOutcome applied(const std::string& canvasID, const CanvasOperation& operation,
                       const CanvasDocument& before, const CanvasApplyOutcome::Applied& change,
                       const std::string& trouble) {
    if (change.wasDoneBefore) return doneBefore(canvasID, change);
    const auto targets = operation.targetIDs();
    JSONObject answer{{"canvasId", canvasID}, {"status", "applied"}};
    answer.set("revision", change.state.revision);
    answer.set("changed", idsOf(targets));
    answer.set("changedCount", targets.size());
    const auto notes = CanvasAdvice::notes(change.state.document, targets);
    if (!notes.empty()) answer.set("advice", JSONArray(notes.begin(), notes.end()));
    setIf(answer, !trouble.empty(), "trouble", trouble);
    std::string detail =
        notes.empty() ? "Done." : "Done, but look at the advice: it tells what may not look as you meant it.";
    if (leftAsItWas(operation, before, change.state.document))
        detail = "Nothing looks different: everything was as you asked for already.";
    answer.set("detail", detail + " Pass this revision as expectedRevision with your next change.");
    return MCPToolOutcome::ok(std::move(answer));
}

std::string refusalOf(const CanvasOperation& operation, const CanvasOperationRejection& rejection) {
    const auto* present = std::get_if<CanvasOperationRejection::DuplicateElement>(&rejection.value);
    if (present == nullptr || !std::holds_alternative<CanvasOperation::RestoreElements>(operation.value))
        return rejection.message();
    return fmt::format(
        "Element {} is on the canvas, or stands twice in the list: there is nothing to restore. A deleted "
        "element whose id was used for a new one does not come back, even once that one is deleted: draw it "
        "anew, under another id.",
        quotedCanvasID(present->id));
}

MCPToolOutcome proposed(const std::string& canvasID, std::int64_t revision,
                        const CanvasApplyOutcome::Proposed& change, const std::string& trouble) {
    JSONObject answer{{"canvasId", canvasID}, {"status", "proposed"}, {"proposalId", change.proposal.id}};
    answer.set("revision", revision);
    setIf(answer, !trouble.empty(), "trouble", trouble);
    answer.set(
        "detail",
        "Your role on this canvas is commenter, so nothing was drawn: the change waits as a proposal "
        "until the user (tarvo canvas approve), or an agent with the role editor, approves it. Tell the "
        "user that it waits; do not send it again.");
    return MCPToolOutcome::ok(std::move(answer));
}

}  // namespace

JSONObject CanvasAnswers::element(const CanvasElement& element) {
    JSONObject form{{"id", element.id}, {"type", element.type},   {"x", element.x},
                    {"y", element.y},   {"width", element.width}, {"height", element.height}};
    const CanvasElement plain;
    setIf(form, element.angle != 0, "angle", element.angle);
    setIf(form, element.strokeColor != plain.strokeColor, "strokeColor", element.strokeColor);
    setIf(form, element.backgroundColor != plain.backgroundColor, "backgroundColor", element.backgroundColor);
    setIf(form, element.locked, "locked", true);
    setIf(form, element.isDeleted, "isDeleted", true);
    setIf(form, !element.groupIDs.empty(), "groupIds",
          JSONArray(element.groupIDs.begin(), element.groupIDs.end()));
    if (element.frameID) form.set("frameId", *element.frameID);
    if (element.text) {
        const auto shown = prefixOfCharacters(*element.text, maxTextCharacters);
        form.set("text", shown);
        setIf(form, shown.size() < element.text->size(), "textIsCut", true);
    }
    for (const auto* end : {"startBinding", "endBinding"}) {
        if (auto bound = boundTo(element, end); !bound.isNull()) form.set(end, std::move(bound));
    }
    if (const auto* container = element.extra.find("containerId");
        container != nullptr && container->stringValue() != nullptr)
        form.set("containerId", *container);
    if (!element.boundElements.empty()) {
        JSONArray bound;
        for (const auto& other : element.boundElements) {
            if (bound.size() < maxListedIDs) bound.emplace_back(other.id);
        }
        form.set("boundElements", std::move(bound));
    }
    return form;
}

void CanvasAnswers::setPage(JSONObject& answer, const std::vector<const CanvasElement*>& of,
                            const Page& page) {
    JSONArray shown;
    std::size_t bytes = 0;
    auto next = std::min(page.offset, of.size());
    for (; next < of.size() && shown.size() < page.limit; ++next) {
        auto form = JSONValue(element(*of[next]));
        bytes += form.serialized().size();
        if (bytes > maxPageBytes && !shown.empty()) break;
        shown.push_back(std::move(form));
    }
    answer.set("elements", std::move(shown));
    answer.set("totalCount", of.size());
    if (next < of.size()) answer.set("nextOffset", next);
}

JSONObject CanvasAnswers::proposal(const CanvasProposal& proposal) {
    const auto& envelope = proposal.envelope;
    const auto targets = envelope.operation.targetIDs();
    JSONObject form{{"proposalId", proposal.id},
                    {"operation", envelope.operation.kind()},
                    {"proposedBy", envelope.actor.displayName},
                    {"reason", envelope.reason}};
    form.set("atRevision", envelope.expectedRevision);
    form.set("targets", idsOf(targets));
    form.set("targetCount", targets.size());
    if (const auto* created = std::get_if<CanvasOperation::CreateElements>(&envelope.operation.value)) {
        JSONArray elements;
        for (const auto& each : created->elements) {
            if (elements.size() < maxListedIDs / 5) elements.emplace_back(element(each));
        }
        form.set("elements", std::move(elements));
    }
    if (const auto* updated = std::get_if<CanvasOperation::UpdateElements>(&envelope.operation.value)) {
        JSONArray patches;
        for (const auto& patch : updated->patches) {
            if (patches.size() < maxListedIDs / 5) patches.push_back(encodeJSONValue(patch));
        }
        form.set("patches", std::move(patches));
    }
    return form;
}

MCPToolOutcome CanvasAnswers::change(std::string_view tool, const std::string& canvasID,
                                     const CanvasState& before, const CanvasOperation& operation,
                                     const CanvasChange& change) {
    const auto refused = [&](const std::string& words) {
        return MCPToolOutcome::error(fmt::format("{} changed nothing. {}", tool, words));
    };
    return std::visit(
        overloaded{[&](const CanvasApplyOutcome::Applied& done) {
                       return applied(canvasID, operation, before.document, done, change.trouble);
                   },
                   [&](const CanvasApplyOutcome::Proposed& waits) {
                       return proposed(canvasID, before.revision, waits, change.trouble);
                   },
                   [&](const CanvasApplyOutcome::Conflict& conflict) { return refused(conflict.message()); },
                   [&](const CanvasApplyOutcome::Rejected& rejected) {
                       return refused(refusalOf(operation, rejected.rejection));
                   }},
        change.outcome.value);
}

MCPToolOutcome CanvasAnswers::approval(std::string_view tool, const std::string& canvasID,
                                       const CanvasProposal& proposal, const CanvasChange& change) {
    const auto waits = [&](const std::string& words) {
        return MCPToolOutcome::error(
            fmt::format("{} changed nothing, and the proposal still waits. {}", tool, words));
    };
    const auto& outcome = change.outcome.value;
    if (const auto* rejected = std::get_if<CanvasApplyOutcome::Rejected>(&outcome))
        return waits(rejected->rejection.message());
    if (const auto* conflict = std::get_if<CanvasApplyOutcome::Conflict>(&outcome))
        return waits(fmt::format(
            "It was made at revision {}, and does not fit the canvas as it is by now, at revision {}{}. It "
            "will "
            "not land any more: drop it with canvas_reject_proposal, and ask {}, who made it, to read the "
            "canvas again and propose what still makes sense.",
            conflict->expected, conflict->current,
            conflict->detail ? ": " + conflict->detail->description() : "",
            quotedCanvasID(proposal.envelope.actor.displayName)));
    return CanvasAnswers::change(tool, canvasID, {}, proposal.envelope.operation, change);
}

}  // namespace tarvo
