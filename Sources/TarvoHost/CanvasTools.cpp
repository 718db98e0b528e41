#include "TarvoHost/CanvasTools.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <set>
#include <utility>

#include "Canvas/CanvasQuotedID.hpp"
#include "Canvas/CanvasReason.hpp"
#include "Canvas/CanvasSVG.hpp"
#include "Canvas/CanvasTextBox.hpp"
#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "Platform/SHA256.hpp"
#include "TarvoHost/CanvasAnswers.hpp"
#include "TarvoHost/CanvasElementDraft.hpp"
#include "Text/Folding.hpp"
#include "Text/Graphemes.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxListLength = 500;
constexpr std::size_t maxIdempotencyKeyCharacters = 128;
constexpr std::size_t maxDrawingBytes = std::size_t{48} * 1024;

template <class T>
using Read = Result<T, MCPToolOutcome>;

/// One call with what every tool reads first.
struct Call {
    const std::string& tool;
    const JSONObject& arguments;
    const MCPCallerIdentity& caller;
    CanvasShelf& shelf;
    UUID workspaceID;
    CanvasCollection& canvases;
    std::string canvasID;

    [[nodiscard]] CanvasActor actor() const {
        const auto name = CanvasReason::validateActorName(caller.name);
        return {caller.agentID.text(), CanvasActorKind::agent,
                name ? *name : "Agent " + caller.agentID.text().substr(0, 8)};
    }
    /// The id of something new. A repeated call, told by its idempotency key, names it alike: what the answer
    /// tells is what is on the canvas.
    [[nodiscard]] std::string freshID(std::size_t place) const {
        const auto key = MCPToolArguments(arguments).text("idempotencyKey");
        if (!key) return UUID::random().lowerCaseText();
        const auto named = JSONValue(JSONArray{actor().id, canvasID, *key, place}).serialized();
        return SHA256::hexText(SHA256::digest(named)).substr(0, 32);
    }
    [[nodiscard]] const JSONValue* argument(std::string_view key) const {
        const auto* value = arguments.find(key);
        return value != nullptr && !value->isNull() ? value : nullptr;
    }
    [[nodiscard]] Read<std::optional<double>> number(std::string_view key) const {
        const auto* value = argument(key);
        if (value == nullptr) return std::optional<double>();
        const auto found = value->doubleValue();
        if (!found || !(std::abs(*found) <= CanvasElementDraft::numberLimit))
            return refuse(fmt::format("{} must be a number from {} to {}. Nothing was done.", key,
                                      -CanvasElementDraft::numberLimit, CanvasElementDraft::numberLimit));
        return found;
    }
    [[nodiscard]] Read<std::optional<std::int64_t>> whole(std::string_view key) const {
        const auto* value = argument(key);
        if (value == nullptr) return std::optional<std::int64_t>();
        const auto found = value->asInt();
        if (!found || *found < 0)
            return refuse(fmt::format("{} must be a whole number that is not negative.", key));
        return found;
    }
    [[nodiscard]] Read<std::string> text(std::string_view key, std::string_view what) const {
        auto found = MCPToolArguments(arguments).text(key);
        if (!found) return refuse(fmt::format("{} must be {}.", key, what));
        return *std::move(found);
    }
    [[nodiscard]] Read<const JSONArray*> list(std::string_view key, std::string_view of) const {
        const auto* value = argument(key);
        const auto* entries = value != nullptr ? value->arrayValue() : nullptr;
        if (entries == nullptr || entries->empty())
            return refuse(fmt::format("{} must be a list of {} with at least one in it.", key, of));
        if (entries->size() > maxListLength)
            return refuse(
                fmt::format("{} may hold at most {} entries; you passed {}. Split the change into "
                            "several calls.",
                            key, maxListLength, entries->size()));
        return entries;
    }
    [[nodiscard]] Read<std::vector<std::string>> ids() const {
        const auto entries = list("elementIds", "element ids");
        if (!entries) return failure(entries.error());
        std::vector<std::string> found;
        for (const auto& entry : **entries) {
            if (entry.stringValue() == nullptr) return refuse("every entry of elementIds must be a text.");
            found.push_back(*entry.stringValue());
        }
        return found;
    }
};

Read<Call> opened(const std::string& tool, const JSONObject& arguments, const MCPCallerIdentity& caller,
                  CanvasShelf& shelf) {
    const auto scope = MCPScopeRefusal::resolve(&caller, tool);
    if (!scope) return failure(scope.error());
    if (auto trouble = argumentRefusal(CanvasTools::toolSchemas(), tool, arguments))
        return refuse(*std::move(trouble));
    const auto id = MCPToolArguments(arguments).text("canvasId");
    if (!id) return refuse("canvasId must be a canvas id.");
    auto& canvases = shelf.collection(*scope);
    const auto isThere = canvases.title(*id).has_value();
    if (auto blind = isThere ? std::nullopt : shelf.blindness(*scope)) return refuse(*std::move(blind));
    if (!isThere)
        return refuse(
            fmt::format("There is no canvas \"{}\" in your workspace. It may have been deleted, or "
                        "belong to another workspace. canvas_create with the title that the user "
                        "named gives the canvas that exists.",
                        prefixOfCharacters(*id, 128)));
    return Call{tool, arguments, caller, shelf, *scope, canvases, *id};
}

// Changing

/// The ids with those of the labels that sit in them.
std::vector<std::string> withLabels(std::vector<std::string> ids, const CanvasDocument& document,
                                    bool ofDeleted) {
    std::set<std::string> named(ids.begin(), ids.end());
    const auto given = ids.size();
    for (std::size_t i = 0; i < given; ++i) {
        const auto* element = document.element(ids[i]);
        if (element == nullptr) continue;
        for (const auto& bound : element->boundElements) {
            const auto* label = bound.type == "text" ? document.element(bound.id) : nullptr;
            if (label != nullptr && label->isDeleted == ofDeleted && named.insert(bound.id).second)
                ids.push_back(bound.id);
        }
    }
    return ids;
}

Read<CanvasDocument> documentOf(const Call& call) {
    auto sight = call.canvases.read(call.canvasID);
    if (!sight) return refuse(sight.error());
    return std::move(sight->state.document);
}

Read<CanvasOperation> creation(const Call& call) {
    const auto drafts = call.list("elements", "objects");
    if (!drafts) return failure(drafts.error());
    CanvasOperation::CreateElements created;
    for (std::size_t i = 0; i < (*drafts)->size(); ++i) {
        auto made = CanvasElementDraft::elements((**drafts)[i], {i, call.freshID(i)});
        if (!made) return refuse(made.error());
        for (auto& element : *made) created.elements.push_back(std::move(element));
    }
    return CanvasOperation{std::move(created)};
}

/// What of an element's size the change of its text leaves to us.
void fitBox(CanvasElementPatch& patch, const CanvasElement& element) {
    const auto* resizes = element.extra.find("autoResize");
    if (!patch.text || patch.width || patch.height || (resizes != nullptr && resizes->boolValue() == false))
        return;
    const auto size = CanvasElementDraft::sizeOfText(*patch.text, CanvasTextBox::of(element).fontSize);
    const auto share = [&](std::string_view member, std::string_view middle, std::string_view end) {
        const auto* value = element.extra.find(member);
        const auto* word = value != nullptr ? value->stringValue() : nullptr;
        return word == nullptr ? 0 : *word == middle ? 0.5 : *word == end ? 1.0 : 0;
    };
    // What it is aligned to stays where it is.
    const auto right = (element.width - size.width) * share("textAlign", "center", "right");
    const auto down = (element.height - size.height) * share("verticalAlign", "middle", "bottom");
    patch.width = size.width;
    patch.height = size.height;
    if (right != 0 && !patch.x) patch.x = element.x + right;
    if (down != 0 && !patch.y) patch.y = element.y + down;
}

/// Why the patch does not suit the element, if it does not.
std::optional<std::string> misfit(const CanvasElementPatch& patch, const CanvasElement& element) {
    for (const auto& number : {patch.x, patch.y, patch.width, patch.height, patch.angle}) {
        if (std::abs(number.value_or(0)) > CanvasElementDraft::numberLimit)
            return fmt::format("every number must be from {} to {}", -CanvasElementDraft::numberLimit,
                               CanvasElementDraft::numberLimit);
    }
    const bool isStroke = element.type == "line" || element.type == "arrow" || element.type == "freedraw";
    if (isStroke && (patch.width || patch.height))
        return fmt::format(
            "the points of an element of type {} make its width and height. Draw it anew to "
            "change them, or connect an arrow again with canvas_connect_elements",
            element.type);
    if ((patch.width && *patch.width <= 0) || (patch.height && *patch.height <= 0))
        return "width and height must be above 0; x and y are the top left corner";
    if (!patch.text) return std::nullopt;
    if (isBlank(*patch.text)) return "a text must not be blank; take it off with canvas_delete_elements";
    if (element.type == "text") return std::nullopt;
    for (const auto& bound : element.boundElements) {
        if (bound.type == "text")
            return fmt::format("an element of type {} has no text of its own; its label is the element {}",
                               element.type, quotedCanvasID(bound.id));
    }
    return fmt::format(
        "an element of type {} has no text; draw a text element, or the shape anew with a "
        "label",
        element.type);
}

Read<CanvasOperation> update(const Call& call) {
    const auto entries = call.list("elements", "objects");
    if (!entries) return failure(entries.error());
    const auto document = documentOf(call);
    if (!document) return failure(document.error());
    static const std::set<std::string, std::less<>> known{
        "id", "x", "y", "width", "height", "angle", "text", "strokeColor", "backgroundColor"};
    CanvasOperation::UpdateElements updated;
    for (std::size_t i = 0; i < (*entries)->size(); ++i) {
        const auto& entry = (**entries)[i];
        const auto wrong = [&](std::string_view what) {
            return refuse(fmt::format("elements[{}] is not usable: {}. Nothing was changed.", i, what));
        };
        auto patch = decodeJSONValue<CanvasElementPatch>(entry);
        if (!patch) return wrong(patch.error().message());
        for (const auto& [key, value] : *entry.objectValue()) {
            if (!known.contains(key))
                return wrong(
                    fmt::format("{} cannot be changed. What can are x, y, width, height, angle, "
                                "strokeColor, backgroundColor and text",
                                prefixOfCharacters(key, 64)));
        }
        // One that is not there is told of when the change is made.
        if (const auto* element = document->element(patch->id)) {
            if (auto why = misfit(*patch, *element)) return wrong(*why);
            fitBox(*patch, *element);
        }
        updated.patches.push_back(*std::move(patch));
    }
    return CanvasOperation{std::move(updated)};
}

Read<CanvasOperation> movement(const Call& call) {
    auto ids = call.ids();
    if (!ids) return failure(ids.error());
    const auto dx = call.number("dx");
    if (!dx) return failure(dx.error());
    const auto dy = call.number("dy");
    if (!dy) return failure(dy.error());
    if (!*dx || !*dy) return refuse("dx and dy must both be numbers; pass 0 for no distance.");
    const auto document = documentOf(call);
    if (!document) return failure(document.error());
    return CanvasOperation{
        CanvasOperation::MoveElements{withLabels(*std::move(ids), *document, false), **dx, **dy}};
}

Read<CanvasOperation> deletion(const Call& call) {
    auto ids = call.ids();
    if (!ids) return failure(ids.error());
    const auto document = documentOf(call);
    if (!document) return failure(document.error());
    return CanvasOperation{CanvasOperation::DeleteElements{withLabels(*std::move(ids), *document, false)}};
}

Read<CanvasOperation> restoration(const Call& call) {
    auto ids = call.ids();
    if (!ids) return failure(ids.error());
    const auto document = documentOf(call);
    if (!document) return failure(document.error());
    return CanvasOperation{CanvasOperation::RestoreElements{withLabels(*std::move(ids), *document, true)}};
}

Read<CanvasOperation> locking(const Call& call) {
    auto ids = call.ids();
    if (!ids) return failure(ids.error());
    const auto locked = MCPToolArguments(call.arguments).bool_("locked");
    if (!locked) return refuse("locked must be true or false.");
    return CanvasOperation{CanvasOperation::LockElements{*std::move(ids), *locked}};
}

Read<CanvasOperation> connection(const Call& call) {
    auto from = call.text("fromId", "the id of the element at which the arrow begins");
    if (!from) return failure(from.error());
    auto to = call.text("toId", "the id of the element at which the arrow ends");
    if (!to) return failure(to.error());
    auto arrow = MCPToolArguments(call.arguments).text("arrowId");
    if (arrow && hasMoreCharactersThan(*arrow, CanvasElementDraft::idCharacterLimit))
        return refuse(
            fmt::format("arrowId may have at most {} characters.", CanvasElementDraft::idCharacterLimit));
    return CanvasOperation{CanvasOperation::ConnectElements{arrow ? *std::move(arrow) : call.freshID(0),
                                                            *std::move(from), *std::move(to)}};
}

MCPToolOutcome change(const Call& call, Read<CanvasOperation> operation, bool needsRevision = true) {
    if (!operation) return operation.error();
    const auto reason = call.text("reason", "one line that tells why you make this change");
    if (!reason) return reason.error();
    const auto revision = call.whole("expectedRevision");
    if (!revision) return revision.error();
    if (needsRevision && !*revision)
        return MCPToolOutcome::error(
            "expectedRevision must be the revision that you last saw of this canvas; canvas_get_state tells "
            "it.");
    const auto key = MCPToolArguments(call.arguments).text("idempotencyKey").value_or("");
    if (hasMoreCharactersThan(key, maxIdempotencyKeyCharacters))
        return MCPToolOutcome::error(
            fmt::format("idempotencyKey may have at most {} characters.", maxIdempotencyKeyCharacters));
    if (key.starts_with(CanvasCollection::approvalKeyPrefix))
        return MCPToolOutcome::error(fmt::format(
            "idempotencyKey must not begin with \"{}\": such keys name the approvals of proposals. "
            "Nothing was done; choose another key.",
            CanvasCollection::approvalKeyPrefix));
    const auto sight = call.canvases.read(call.canvasID);
    if (!sight) return MCPToolOutcome::error(sight.error());
    const auto& before = sight->state;
    const auto present = before.revision;
    // Nobody can have seen it: a proposal for it would wait for good.
    if (*revision && **revision > present)
        return CanvasAnswers::change(call.tool, call.canvasID, before, *operation,
                                     {{CanvasApplyOutcome::Conflict{present, **revision}}});

    // Without a revision the change is for whatever is there now: what is new meets nothing that is there.
    CanvasSubmission submission{.operation = *operation,
                                .actor = call.actor(),
                                .expectedRevision = revision->value_or(present),
                                .reason = *reason,
                                .baseRevision = revision->value_or(present),
                                .actorWorkspaceID = call.workspaceID,
                                .governor = &call.shelf.governor(),
                                .idempotencyKey = key};
    const auto change = call.canvases.submit(call.canvasID, std::move(submission));
    if (!change) return MCPToolOutcome::error(change.error());
    return CanvasAnswers::change(call.tool, call.canvasID, before, *operation, *change);
}

// Reading

Read<CanvasAnswers::Page> pageOf(const Call& call) {
    const auto offset = call.whole("offset");
    if (!offset) return failure(offset.error());
    const auto limit = call.whole("limit");
    if (!limit) return failure(limit.error());
    CanvasAnswers::Page page;
    page.offset = static_cast<std::size_t>(offset->value_or(0));
    if (*limit && (**limit < 1 || **limit > static_cast<std::int64_t>(CanvasAnswers::maxPageSize)))
        return refuse(fmt::format("limit must be from 1 to {}.", CanvasAnswers::maxPageSize));
    if (*limit) page.limit = static_cast<std::size_t>(**limit);
    return page;
}

JSONObject rectangle(const CanvasRect& rect) {
    return {{"x", rect.minX},
            {"y", rect.minY},
            {"width", rect.maxX - rect.minX},
            {"height", rect.maxY - rect.minY}};
}

/// All four numbers of a rectangle, or none.
Read<std::optional<CanvasRect>> regionOf(const Call& call) {
    std::vector<double> numbers;
    for (const auto* key : {"x", "y", "width", "height"}) {
        const auto number = call.number(key);
        if (!number) return failure(number.error());
        if (*number) numbers.push_back(**number);
    }
    if (numbers.empty()) return std::optional<CanvasRect>();
    if (numbers.size() != 4 || numbers[2] <= 0 || numbers[3] <= 0)
        return refuse("A rectangle needs x, y, width and height, the last two above 0.");
    return std::optional(
        CanvasRect{numbers[0], numbers[1], numbers[0] + numbers[2], numbers[1] + numbers[3]});
}

JSONObject headOf(const Call& call, const CanvasSight& sight) {
    JSONObject answer{{"canvasId", call.canvasID}, {"title", sight.title}};
    answer.set("revision", sight.state.revision);
    answer.set("note", CanvasAnswers::contentNote);
    std::string trouble = sight.sidecarTrouble;
    if (!sight.trouble.empty())
        trouble = "This canvas can be read but " + sight.trouble + (trouble.empty() ? "" : " ") + trouble;
    if (!trouble.empty()) answer.set("trouble", std::move(trouble));
    return answer;
}

MCPToolOutcome queryRegion(const Call& call) {
    const auto region = regionOf(call);
    if (!region) return region.error();
    if (!*region) return MCPToolOutcome::error("x, y, width and height must tell a rectangle.");
    const auto page = pageOf(call);
    if (!page) return page.error();
    const auto sight = call.canvases.read(call.canvasID);
    if (!sight) return MCPToolOutcome::error(sight.error());
    auto answer = headOf(call, *sight);
    CanvasAnswers::setPage(answer, sight->state.document.elementsIn(**region), *page);
    return MCPToolOutcome::ok(std::move(answer));
}

std::vector<const CanvasElement*> deletedElements(const CanvasDocument& document) {
    std::vector<const CanvasElement*> deleted;
    for (const auto& element : document.elements) {
        if (element.isDeleted) deleted.push_back(&element);
    }
    return deleted;
}

MCPToolOutcome getState(const Call& call) {
    const MCPToolArguments arguments(call.arguments);
    const auto page = pageOf(call);
    if (!page) return page.error();
    const auto sight = call.canvases.read(call.canvasID);
    if (!sight) return MCPToolOutcome::error(sight.error());
    const auto& document = sight->state.document;
    auto answer = headOf(call, *sight);
    answer.set("role", wireWord(sight->state.role(call.caller.agentID.text())));
    answer.set("pendingProposals", sight->proposals.size());
    const auto summary = document.summary(0);
    JSONObject counts;
    for (const auto& [type, count] : summary.countsByType) {
        if (counts.size() < CanvasAnswers::maxListedIDs) counts.set(type, count);
    }
    answer.set("elementCount", summary.elementCount);
    answer.set("deletedCount", summary.deletedCount);
    answer.set("countsByType", std::move(counts));
    if (summary.bounds) answer.set("extent", rectangle(*summary.bounds));
    const CanvasDocument::Query query{.ofType = arguments.text("type"),
                                      .inFrame = arguments.text("frameId"),
                                      .labelContains = arguments.text("text"),
                                      .lockedOnly = arguments.bool_("lockedOnly").value_or(false)};
    CanvasAnswers::setPage(answer,
                           arguments.bool_("deleted").value_or(false) ? deletedElements(document)
                                                                      : document.elementsMatching(query),
                           *page);
    return MCPToolOutcome::ok(std::move(answer));
}

MCPToolOutcome visualize(const Call& call) {
    const auto region = regionOf(call);
    if (!region) return region.error();
    const auto sight = call.canvases.readPicture(call.canvasID);
    if (!sight) return MCPToolOutcome::error(sight.error());
    auto answer = headOf(call, *sight);
    answer.set("svg",
               CanvasSVG::text(sight->state.document, {.region = *region, .byteLimit = maxDrawingBytes}));
    return MCPToolOutcome::ok(std::move(answer));
}

// Proposals

MCPToolOutcome listProposals(const Call& call) {
    const auto sight = call.canvases.read(call.canvasID);
    if (!sight) return MCPToolOutcome::error(sight.error());
    auto answer = headOf(call, *sight);
    JSONArray proposals;
    for (const auto& proposal : sight->proposals) proposals.emplace_back(CanvasAnswers::proposal(proposal));
    answer.set("proposals", std::move(proposals));
    return MCPToolOutcome::ok(std::move(answer));
}

const CanvasProposal* find(const std::vector<CanvasProposal>& proposals, const std::string& id) {
    for (const auto& proposal : proposals) {
        if (proposal.id == id) return &proposal;
    }
    return nullptr;
}

MCPToolOutcome decideProposal(const Call& call, bool approves) {
    const auto id = call.text("proposalId", "the id of a proposal, as canvas_list_proposals gives it");
    if (!id) return id.error();
    const auto sight = call.canvases.read(call.canvasID);
    if (!sight) return MCPToolOutcome::error(sight.error());
    const auto actor = call.actor();
    const auto* proposal = find(sight->proposals, *id);
    const bool isOwn = proposal != nullptr && proposal->envelope.actor.id == actor.id;
    const bool mayEdit = sight->state.role(actor.id) >= CanvasRole::editor;
    if (approves && isOwn)
        return MCPToolOutcome::error(
            "You proposed this change yourself, so someone else must approve it. Tell the user that it "
            "waits.");
    if (!mayEdit && !(isOwn && !approves))
        return MCPToolOutcome::error(fmt::format(
            "{} needs the role editor or owner on this canvas; yours is {}. Tell the user, who "
            "can decide (tarvo canvas approve or reject) or give you the role (tarvo canvas grant).",
            call.tool, wireWord(sight->state.role(actor.id))));
    if (!approves) {
        const auto rejected = call.canvases.reject(call.canvasID, *id);
        if (!rejected) return MCPToolOutcome::error(rejected.error());
        return MCPToolOutcome::ok({{"canvasId", call.canvasID},
                                   {"proposalId", *id},
                                   {"status", "rejected"},
                                   {"detail", "The proposal is dropped; nothing on the canvas changed."}});
    }
    const auto change = call.canvases.approve(call.canvasID, *id, actor, &call.shelf.governor());
    if (!change) return MCPToolOutcome::error(change.error());
    // It waited when the canvas was read, or else came back since.
    return CanvasAnswers::approval(call.tool, call.canvasID,
                                   proposal != nullptr ? *proposal : CanvasProposal{}, *change);
}

}  // namespace

MCPToolOutcome CanvasTools::call(const std::string& tool, const JSONObject& arguments,
                                 const MCPCallerIdentity& caller, CanvasShelf& canvases) {
    const auto call = opened(tool, arguments, caller, canvases);
    if (!call) return call.error();
    if (tool == "canvas_create_elements") return change(*call, creation(*call), false);
    if (tool == "canvas_update_elements") return change(*call, update(*call));
    if (tool == "canvas_delete_elements") return change(*call, deletion(*call));
    if (tool == "canvas_move_elements") return change(*call, movement(*call));
    if (tool == "canvas_connect_elements") return change(*call, connection(*call));
    if (tool == "canvas_lock_elements") return change(*call, locking(*call));
    if (tool == "canvas_restore_elements") return change(*call, restoration(*call));
    if (tool == "canvas_query_region") return queryRegion(*call);
    if (tool == "canvas_get_state") return getState(*call);
    if (tool == "canvas_visualize") return visualize(*call);
    if (tool == "canvas_list_proposals") return listProposals(*call);
    if (tool == "canvas_approve_proposal") return decideProposal(*call, true);
    if (tool == "canvas_reject_proposal") return decideProposal(*call, false);
    return MCPToolOutcome::unknownTool(tool);
}

}  // namespace tarvo
