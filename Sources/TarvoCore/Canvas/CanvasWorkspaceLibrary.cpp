#include "Canvas/CanvasWorkspaceLibrary.hpp"

#include <algorithm>
#include <chrono>
#include <utility>

#include "Text/WhiteSpace.hpp"

namespace tarvo {

CanvasActor CanvasWorkspaceLibrary::defaultOperator() {
    return {"local-operator", CanvasActorKind::human, "Operator"};
}

CanvasWorkspaceLibrary::CanvasWorkspaceLibrary(CanvasFileStore& store, std::optional<UUID> workspaceID,
                                               CanvasActor localActor)
    : store_(store), workspaceID_(workspaceID), localActor_(std::move(localActor)) {}

void CanvasWorkspaceLibrary::load() {
    if (!workspaceID_) return;
    store_.waitForPendingWrites();
    auto contents = store_.read(*workspaceID_, localActor_);
    records_ = std::move(contents.records);
    unreadable_ = std::move(contents.unreadable);
    saves_.clear();
    deletions_.clear();
    if (selectedID_ && record(*selectedID_) != nullptr) return;
    selectedID_.reset();
    if (!records_.empty()) selectedID_ = records_.front().sidecar.id;
}

std::vector<CanvasRecord>::iterator CanvasWorkspaceLibrary::find(std::string_view id) {
    return std::find_if(records_.begin(), records_.end(),
                        [&](const CanvasRecord& candidate) { return candidate.sidecar.id == id; });
}

const CanvasRecord* CanvasWorkspaceLibrary::record(std::string_view id) const {
    for (const auto& candidate : records_) {
        if (candidate.sidecar.id == id) return &candidate;
    }
    return nullptr;
}

bool CanvasWorkspaceLibrary::select(std::string_view id) {
    if (record(id) == nullptr) return false;
    selectedID_ = id;
    return true;
}

std::string CanvasWorkspaceLibrary::create(New canvas, Milliseconds atMS) {
    auto id = UUID::random().text();
    auto made = CanvasRecord::create(
        {.id = id,
         .title = isBlank(canvas.title) ? std::string(untitledTitle) : std::move(canvas.title),
         .owner = localActor_,
         .createdAtMS = atMS,
         .viewBackgroundColorHex = std::move(canvas.viewBackgroundColorHex),
         .agentProvenance = std::move(canvas.agentProvenance),
         .grants = std::move(canvas.grants),
         .defaultRole = canvas.defaultRole});
    save(made);
    records_.push_back(std::move(made));
    std::stable_sort(records_.begin(), records_.end(), CanvasFileStore::isOrderedBefore);
    selectedID_ = id;
    return id;
}

bool CanvasWorkspaceLibrary::remove(std::string_view id) {
    const auto at = find(id);
    if (at == records_.end()) return false;
    const auto gone = at->sidecar.id;
    const auto next = records_.erase(at);
    if (workspaceID_) deletions_.insert_or_assign(gone, store_.remove(gone, *workspaceID_));
    if (selectedID_ == gone) {
        selectedID_.reset();
        if (!records_.empty()) selectedID_ = (next != records_.end() ? *next : records_.back()).sidecar.id;
    }
    return true;
}

bool CanvasWorkspaceLibrary::change(std::string_view id, const std::function<bool(CanvasRecord&)>& by) {
    const auto at = find(id);
    if (at == records_.end() || !by(*at)) return false;
    save(*at);
    std::stable_sort(records_.begin(), records_.end(), CanvasFileStore::isOrderedBefore);
    return true;
}

bool CanvasWorkspaceLibrary::absorb(std::string_view id, CanvasApplyOutcome outcome, Milliseconds atMS) {
    if (outcome.isRefusal()) {
        lastRefusal_ = std::move(outcome);
        return false;
    }
    lastRefusal_.reset();
    return change(id, [&](CanvasRecord& canvas) { return canvas.absorb(std::move(outcome), atMS); });
}

void CanvasWorkspaceLibrary::save(const CanvasRecord& canvas) {
    if (workspaceID_) saves_.insert_or_assign(canvas.sidecar.id, store_.save(canvas, *workspaceID_));
}

std::set<std::string> CanvasWorkspaceLibrary::unfinished(const Writes& writes) {
    std::set<std::string> ids;
    for (const auto& [id, write] : writes) {
        if (write.wait_for(std::chrono::seconds(0)) != std::future_status::ready) ids.insert(id);
    }
    return ids;
}

std::set<std::string> CanvasWorkspaceLibrary::pendingWrites() const {
    return unfinished(saves_);
}

std::set<std::string> CanvasWorkspaceLibrary::pendingDeletes() const {
    return unfinished(deletions_);
}

std::optional<CanvasWrite> CanvasWorkspaceLibrary::lastWrite(std::string_view id) const {
    if (const auto deletion = deletions_.find(id); deletion != deletions_.end()) return deletion->second;
    if (const auto save = saves_.find(id); save != saves_.end()) return save->second;
    return std::nullopt;
}

}  // namespace tarvo
