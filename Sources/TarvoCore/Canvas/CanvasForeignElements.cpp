#include "Canvas/CanvasForeignElements.hpp"

#include <string_view>
#include <unordered_map>

#include "Canvas/Events/CanvasEvent.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Platform/Result.hpp"

namespace tarvo {
namespace {

/// Equal but for what a program counts up when it writes an element.
bool looksLike(const CanvasElement& one, CanvasElement other) {
    if (one.x != other.x || one.y != other.y || one.type != other.type) return false;
    auto same = one;
    for (auto* each : {&same, &other}) {
        each->version = each->versionNonce = 0;
        each->updated = {};
        each->extra.erase("index");
    }
    return same == other;
}

/// What an event that does not name an element whole makes of it.
CanvasElement changed(CanvasElement element, const CanvasEventPayload& by) {
    using Payload = CanvasEventPayload;
    std::visit(overloaded{[&](const Payload::ElementsDeleted&) { element.isDeleted = true; },
                          [&](const Payload::ElementsRestored&) { element.isDeleted = false; },
                          [&](const Payload::GroupChanged& change) { element.groupIDs = change.groupIDs; },
                          [&](const Payload::FrameChanged& change) { element.frameID = change.frameID; },
                          [](const auto&) {}},
               by.value);
    return element;
}

/// The elements that are still to be found in the events.
class Search {
  public:
    Search(const CanvasElementList& scene, const CanvasElementList& present) {
        for (std::size_t at = 0; at < scene.size(); ++at) {
            const auto& element = scene[at];
            const auto known = present.find(element.id);
            const bool isKnown = known ? looksLike(element, present[*known]) : element.isDeleted;
            if (!isKnown) unknown_.emplace(element.id, &element);
        }
    }

    [[nodiscard]] bool isOver() const { return unknown_.empty(); }
    [[nodiscard]] std::vector<std::string> unknownIDs() const {
        std::vector<std::string> ids;
        for (const auto& [id, element] : unknown_) ids.emplace_back(id);
        return ids;
    }

    void lookAt(const CanvasEvent& event) {
        for (const auto& image : event.beforeImages) {
            if (!image.element || unknown_.count(image.elementID) == 0) continue;
            lookAt(**image.element);
            lookAt(changed(**image.element, event.payload));
        }
        if (const auto* made = std::get_if<CanvasEventPayload::ElementsCreated>(&event.payload.value)) {
            for (const auto& element : made->elements) lookAt(*element);
        }
        if (const auto* now = std::get_if<CanvasEventPayload::ElementsMutated>(&event.payload.value)) {
            for (const auto& element : now->elements) lookAt(*element);
        }
    }

  private:
    void lookAt(const CanvasElement& element) {
        auto [at, end] = unknown_.equal_range(element.id);
        while (at != end) at = looksLike(*at->second, element) ? unknown_.erase(at) : std::next(at);
    }

    /// By their ids, of which a scene may hold one twice.
    std::unordered_multimap<std::string_view, const CanvasElement*> unknown_;
};

}  // namespace

std::vector<std::string> CanvasForeignElements::in(const CanvasElementList& scene,
                                                   const CanvasElementList& present,
                                                   const CanvasEventLogReader& reader,
                                                   const std::string& canvasID, const UUID& workspaceID) {
    Search search(scene, present);
    const auto look = [&](CanvasEvent&& event, std::size_t) {
        search.lookAt(event);
        return !search.isOver();
    };
    // The log before the archive: what is put away in between is met twice, and never missed.
    if (!search.isOver()) (void)reader.replay(canvasID, workspaceID, std::nullopt, look);
    if (!search.isOver()) {
        for (const auto& file : CanvasStoreLayout::archiveFiles(reader.root, canvasID, workspaceID)) {
            if (!search.isOver())
                (void)reader.replayFile(file.url, canvasID, workspaceID, std::nullopt, look);
        }
    }
    return search.unknownIDs();
}

}  // namespace tarvo
