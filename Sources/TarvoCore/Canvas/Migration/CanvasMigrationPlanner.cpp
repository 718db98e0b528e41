#include "Canvas/Migration/CanvasMigrationPlanner.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "JSON/JSONCodec.hpp"
#include "Platform/FNV1a.hpp"
#include "Platform/Result.hpp"

namespace tarvo {
namespace {

using PlannedEvent = CanvasMigrationPlanner::PlannedEvent;
using Element = CopyOnWrite<CanvasElement>;

/// A snapshot as far as it is migrated, in the order of its keys.
struct CanonicalSnapshot {
    JSONValue appState;
    CanvasRole defaultRole = CanvasRole::viewer;
    CanvasElementList elements;
    JSONValue files;
    std::map<std::string, CanvasRole> grants;
    std::string title;
};
constexpr auto canonicalForm =
    record(required("appState", &CanonicalSnapshot::appState),
           required("defaultRole", &CanonicalSnapshot::defaultRole),
           required("elements", &CanonicalSnapshot::elements), required("files", &CanonicalSnapshot::files),
           required("grants", &CanonicalSnapshot::grants), required("title", &CanonicalSnapshot::title));

/// An element on its way into an event.
struct PlannedElement {
    Element element;
    CanvasElementBeforeImage before;
};

std::size_t byteCount(const PlannedElement& step) {
    const auto ofElement = tryEncodeJSON(*step.element);
    const auto ofBefore = tryEncodeJSON(step.before);
    return (ofElement ? ofElement->size() : 0) + (ofBefore ? ofBefore->size() : 0);
}

class Plan {
  public:
    Plan(const CanvasProjection& projection, std::string_view fingerprint)
        : projection_(projection), prefix_("canvas-migration:" + std::string(fingerprint) + ":") {}

    void add(CanvasEventPayload::Case payload, const std::string& step,
             std::vector<CanvasElementBeforeImage> beforeImages = {}) {
        events_.push_back({{std::move(payload)}, freeKey(step), std::move(beforeImages)});
    }

    /// Events of one kind, each of as many steps as fit.
    template <class Payload>
    void addBatches(const std::string& step, std::vector<PlannedElement> steps) {
        for (auto at = steps.begin(); at != steps.end();) {
            const auto name = step + ":" + at->element->id;
            Payload payload;
            std::vector<CanvasElementBeforeImage> beforeImages;
            std::size_t bytes = 0;
            do {
                bytes += byteCount(*at);
                if (bytes > CanvasMigrationPlanner::eventByteBudget && !beforeImages.empty()) break;
                include(payload, std::move(at->element));
                beforeImages.push_back(std::move(at->before));
            } while (++at != steps.end());
            add(std::move(payload), name, std::move(beforeImages));
        }
    }

    std::vector<PlannedEvent> take() && { return std::move(events_); }

  private:
    static void include(CanvasEventPayload::ElementsCreated& in, Element element) {
        in.elements.push_back(std::move(element));
    }
    static void include(CanvasEventPayload::ElementsMutated& in, Element element) {
        in.elements.push_back(std::move(element));
    }
    static void include(CanvasEventPayload::ElementsDeleted& in, const Element& element) {
        in.elementIDs.push_back(element->id);
    }

    /// A snapshot that comes again after other changes needs a step anew whose key is used up.
    [[nodiscard]] std::string freeKey(const std::string& step) const {
        const auto key = prefix_ + step;
        auto free = key;
        const auto& scope = CanvasMigrationPlanner::systemActor().id;
        for (std::size_t n = 2; projection_.idempotentOutcome(free, scope); ++n)
            free = key + "#" + std::to_string(n);
        return free;
    }

    const CanvasProjection& projection_;
    std::string prefix_;
    std::vector<PlannedEvent> events_;
};

void planElements(Plan& plan, const CanvasProjection& projection, const CanvasDocument& document) {
    std::vector<PlannedElement> created;
    std::vector<PlannedElement> mutated;
    for (std::size_t at = 0; at < document.elements.size(); ++at) {
        const auto& element = document.elements.shared(at);
        const auto held = projection.elements.find(element->id);
        if (!held) {
            created.push_back({element, CanvasElementBeforeImage::ofAbsent(element->id)});
        } else if (projection.elements.shared(*held) != element) {
            mutated.push_back(
                {element, CanvasElementBeforeImage::capturing(projection.elements.shared(*held), *held)});
        }
    }
    std::vector<PlannedElement> deleted;
    for (std::size_t at = 0; at < projection.elements.size(); ++at) {
        const auto& held = projection.elements.shared(at);
        if (!held->isDeleted && !document.elements.find(held->id))
            deleted.push_back({held, CanvasElementBeforeImage::capturing(held, at)});
    }
    plan.addBatches<CanvasEventPayload::ElementsCreated>("create", std::move(created));
    plan.addBatches<CanvasEventPayload::ElementsMutated>("mutate", std::move(mutated));
    plan.addBatches<CanvasEventPayload::ElementsDeleted>("delete", std::move(deleted));
}

void planMetadata(Plan& plan, const CanvasProjection& projection, const CanvasSidecar& sidecar) {
    CanvasEventPayload::MetadataChanged change;
    if (projection.title != sidecar.title) change.title = sidecar.title;
    if (projection.defaultRole != sidecar.defaultRole) change.defaultRole = sidecar.defaultRole;
    if (change.title || change.defaultRole) plan.add(std::move(change), "metadata");
}

void planGrants(Plan& plan, const CanvasProjection& projection, const CanvasSidecar& sidecar) {
    const auto assign = [&](const std::string& actorID, CanvasRole role) {
        plan.add(CanvasEventPayload::RoleAssigned{actorID, role}, "grant:" + actorID);
    };
    const auto& held = *projection.grants;
    for (const auto& [actorID, role] : sidecar.grants) {
        const auto found = held.find(actorID);
        if (found == held.end() || found->second != role) assign(actorID, role);
    }
    for (const auto& [actorID, role] : held) {
        if (sidecar.grants.count(actorID) == 0 && role != sidecar.defaultRole)
            assign(actorID, sidecar.defaultRole);
    }
}

}  // namespace

const CanvasActor& CanvasMigrationPlanner::systemActor() {
    static const CanvasActor actor{"tarvo.canvas-migrator", CanvasActorKind::system, "Canvas migration"};
    return actor;
}

std::string CanvasMigrationPlanner::fingerprint(const CanvasDocument& document,
                                                const CanvasSidecar& sidecar) {
    std::string text = "canvas-migration/1|";
    JSONWriter writer(text);
    canonicalForm.write(writer, CanonicalSnapshot{document.appState, sidecar.defaultRole, document.elements,
                                                  document.files, sidecar.grants, sidecar.title});
    return FNV1a::hexText(FNV1a::hash64(text));
}

std::vector<std::string> CanvasMigrationPlanner::duplicateElementIDs(const CanvasDocument& document) {
    std::set<std::string_view> seen;
    std::set<std::string> duplicates;
    for (const auto& element : document.elements) {
        if (!seen.insert(element.id).second) duplicates.insert(element.id);
    }
    return {duplicates.begin(), duplicates.end()};
}

bool CanvasMigrationPlanner::canKeepHistory(const CanvasProjection& projection,
                                            const CanvasDocument& document) {
    std::size_t next = 0;
    bool sawNew = false;
    for (const auto& element : document.elements) {
        const auto held = projection.elements.find(element.id);
        if (!held) {
            sawNew = true;
            continue;
        }
        if (sawNew || *held < next) return false;
        next = *held + 1;
    }
    return true;
}

std::vector<PlannedEvent> CanvasMigrationPlanner::plan(const CanvasProjection& projection,
                                                       const CanvasDocument& document,
                                                       const CanvasSidecar& sidecar,
                                                       std::string_view fingerprint) {
    Plan plan(projection, fingerprint);
    planElements(plan, projection, document);
    planMetadata(plan, projection, sidecar);
    planGrants(plan, projection, sidecar);
    return std::move(plan).take();
}

std::size_t CanvasMigrationPlanner::elementCount(const CanvasEventPayload& payload) {
    using P = CanvasEventPayload;
    return std::visit(overloaded{[](const P::ElementsCreated& p) { return p.elements.size(); },
                                 [](const P::ElementsMutated& p) { return p.elements.size(); },
                                 [](const P::ElementsDeleted& p) { return p.elementIDs.size(); },
                                 [](const P::ElementsRestored& p) { return p.elementIDs.size(); },
                                 [](const P::GroupChanged& p) { return p.elementIDs.size(); },
                                 [](const P::FrameChanged& p) { return p.elementIDs.size(); },
                                 [](const P::MetadataChanged&) { return std::size_t{0}; },
                                 [](const P::CommentAdded&) { return std::size_t{0}; },
                                 [](const P::RoleAssigned&) { return std::size_t{0}; },
                                 [](const P::TransactionUndone&) { return std::size_t{0}; },
                                 [](const P::SnapshotWritten&) { return std::size_t{0}; }},
                      payload.value);
}

}  // namespace tarvo
