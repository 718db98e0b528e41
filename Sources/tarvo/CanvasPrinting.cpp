#include "CanvasPrinting.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "Canvas/Migration/CountOf.hpp"
#include "Platform/Time.hpp"
#include "Printing.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

using printing::plain;

constexpr std::size_t shownElements = 30;
constexpr std::size_t shownTargets = 4;
constexpr std::size_t shownCharacters = 60;
/// What a list of a long history shows; the JSON form has all of it.
constexpr std::size_t shownRows = 20;

std::string cut(std::string_view text) {
    const auto shown = prefixOfCharacters(text, shownCharacters);
    return plain(shown) + (shown.size() < text.size() ? "…" : "");
}

std::string joined(const std::vector<std::string>& ids) {
    std::string text;
    for (std::size_t at = 0; at < std::min(ids.size(), shownTargets); ++at)
        text += (at == 0 ? "" : ", ") + plain(ids[at]);
    return ids.size() > shownTargets ? text + fmt::format(" and {} more", ids.size() - shownTargets) : text;
}

std::string joined(const std::vector<CopyOnWrite<CanvasElement>>& elements) {
    std::vector<std::string> ids;
    for (const auto& element : elements) ids.push_back(element->id);
    return joined(ids);
}

/// What an event is about.
std::string targets(const CanvasEventPayload& payload) {
    using Payload = CanvasEventPayload;
    return std::visit(
        overloaded{
            [](const Payload::ElementsCreated& p) { return joined(p.elements); },
            [](const Payload::ElementsMutated& p) { return joined(p.elements); },
            [](const Payload::ElementsDeleted& p) { return joined(p.elementIDs); },
            [](const Payload::ElementsRestored& p) { return joined(p.elementIDs); },
            [](const Payload::GroupChanged& p) {
                return joined(p.elementIDs) +
                       (p.groupIDs.empty() ? " in no group" : " in " + joined(p.groupIDs));
            },
            [](const Payload::FrameChanged& p) {
                return joined(p.elementIDs) + (p.frameID ? " in " + plain(*p.frameID) : " in no frame");
            },
            [](const Payload::MetadataChanged& p) {
                const auto title = p.title ? "title \"" + cut(*p.title) + "\"" : "";
                const auto role = p.defaultRole ? "everyone " + std::string(wireWord(*p.defaultRole)) : "";
                return title + (title.empty() || role.empty() ? "" : ", ") + role;
            },
            [](const Payload::CommentAdded& p) {
                return "\"" + cut(p.body) + "\"" + (p.elementID ? " on " + plain(*p.elementID) : "");
            },
            [](const Payload::RoleAssigned& p) {
                return plain(p.actorID) + " " + std::string(wireWord(p.role));
            },
            [](const Payload::TransactionUndone& p) { return "transaction " + p.transactionID.text(); },
            [](const Payload::SnapshotWritten& p) { return fmt::format("up to {}", p.upToSeq); }},
        payload.value);
}

std::string words(const CanvasProvenance& provenance) {
    return std::visit(
        overloaded{[](const CanvasProvenance::Live&) { return std::string("live"); },
                   [](const CanvasProvenance::Migrated& p) { return "migrated from " + plain(p.source); },
                   [](const CanvasProvenance::Imported& p) { return "imported from " + plain(p.source); }},
        provenance.value);
}

std::string words(const CanvasActor& actor) {
    return std::string(wireWord(actor.kind)) + " " + cut(actor.displayName);
}

void printElements(const CanvasProjection& projection, bool all) {
    const auto live = projection.liveElements();
    std::map<std::string, std::size_t> counts;
    for (const auto* element : live) ++counts[element->type];
    std::string byType;
    for (const auto& [type, count] : counts)
        byType += fmt::format("{}{} {}", byType.empty() ? "" : ", ", count, plain(type));
    printing::line(fmt::format("{}{}; {} deleted", countOf(live.size(), "element"),
                               byType.empty() ? "" : " (" + byType + ")",
                               projection.elements.size() - live.size()));
    std::vector<std::vector<std::string>> rows;
    for (const auto* element : live) {
        if (!all && rows.size() == shownElements) break;
        rows.push_back({plain(element->id), plain(element->type),
                        fmt::format("{:g},{:g}", element->x, element->y),
                        fmt::format("{:g} x {:g}", element->width, element->height),
                        element->text ? cut(*element->text) : ""});
    }
    if (!rows.empty()) printing::table({"ELEMENT", "TYPE", "AT", "SIZE", "TEXT"}, rows, "");
    if (rows.size() < live.size())
        printing::line(fmt::format("... {} more; --all shows all", live.size() - rows.size()));
}

/// The newest rows of a list with a heading, when there are any.
void printNewest(std::string_view heading, const std::vector<std::string>& header,
                 std::vector<std::vector<std::string>> rows) {
    if (rows.empty()) return;
    printing::line("");
    const auto left = rows.size() > shownRows ? rows.size() - shownRows : 0;
    printing::line(left > 0 ? fmt::format("{} (the newest {} of {})", heading, shownRows, rows.size())
                            : std::string(heading));
    rows.erase(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(left));
    printing::table(header, rows, "");
}

}  // namespace

CanvasPortrait CanvasPortrait::of(const CanvasSurvey& survey,
                                  std::vector<CanvasUndoableTransaction> transactions) {
    const auto& projection = survey.projection;
    CanvasPortrait portrait{survey.listing(),
                            {},
                            *projection.grants,
                            projection.defaultRole,
                            {},
                            {projection.anomalies.begin(), projection.anomalies.end()},
                            survey.proposals,
                            survey.activity,
                            std::move(transactions),
                            survey.stop ? survey.stop->description() : survey.trouble};
    for (const auto* element : projection.liveElements()) portrait.elements.push_back(*element);
    for (const auto& comment : projection.comments) portrait.comments.push_back(comment);
    return portrait;
}

void printing::canvas(const CanvasSurvey& survey, const std::vector<CanvasUndoableTransaction>& transactions,
                      bool allElements) {
    const auto& projection = survey.projection;
    const auto listing = survey.listing();
    line(fmt::format("\"{}\"  {}  in workspace {}", plain(listing.title), plain(listing.id),
                     plain(listing.workspaceName)));
    line(
        fmt::format("Revision {}, engine {}, {}", listing.revision, wireWord(listing.engine), listing.state));
    std::string roles;
    for (const auto& [actor, role] : *projection.grants)
        roles += fmt::format("{} {}, ", plain(actor), wireWord(role));
    line(fmt::format("Roles: {}everyone else {}", roles, wireWord(projection.defaultRole)));
    CanvasDocument document;
    document.elements = projection.elements;
    if (const auto extent = document.contentBounds())
        line(fmt::format("Extent {:g},{:g} to {:g},{:g}", extent->minX, extent->minY, extent->maxX,
                         extent->maxY));
    printElements(projection, allElements);

    std::vector<std::vector<std::string>> rows;
    for (const auto& comment : projection.comments)
        rows.push_back({iso8601Seconds(comment.createdAtMS), plain(comment.authorID),
                        comment.elementID ? plain(*comment.elementID) : "-", cut(comment.body)});
    printNewest("Comments", {"AT", "BY", "ON", "TEXT"}, std::exchange(rows, {}));
    for (const auto& [id, envelope] : survey.proposals)
        rows.push_back(
            {plain(id), words(envelope.actor), std::string(envelope.operation.kind()), cut(envelope.reason)});
    printNewest("Proposals that wait", {"ID", "BY", "CHANGE", "REASON"}, std::exchange(rows, {}));
    for (const auto& entry : survey.activity)
        rows.push_back({iso8601Seconds(entry.timestampMS), std::to_string(entry.revision),
                        plain(entry.logLine()), plain(entry.reason)});
    printNewest("What was done, and why", {"AT", "REVISION", "CHANGE", "REASON"}, std::exchange(rows, {}));
    for (const auto& transaction : transactions)
        rows.push_back({transaction.id.text(),
                        transaction.firstSeq == transaction.lastSeq
                            ? std::to_string(transaction.firstSeq)
                            : fmt::format("{}-{}", transaction.firstSeq, transaction.lastSeq),
                        transaction.kind.empty() ? "?" : transaction.kind,
                        transaction.kind.empty() ? "?" : words(transaction.actor)});
    printNewest("Transactions that can be undone", {"ID", "EVENTS", "KIND", "BY"}, std::exchange(rows, {}));
    for (const auto& anomaly : projection.anomalies) rows.push_back({plain(encodeJSON(anomaly))});
    printNewest("Events that did not fit what the canvas was by then", {"ANOMALY"}, std::move(rows));
}

void printing::event(const CanvasEvent& event) {
    line(fmt::format("{:>6}  {}  {:<20}  {:<8}  {}  [{}]  {}", event.id.seq,
                     iso8601Seconds(event.timestampMS), words(event.actor), event.payload.kind(),
                     targets(event.payload), event.transactionID.text(), words(event.provenance)));
}

}  // namespace tarvo
