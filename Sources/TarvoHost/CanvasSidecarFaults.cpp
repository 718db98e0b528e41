#include "TarvoHost/CanvasSidecarFaults.hpp"

#include <fmt/format.h>

#include <utility>

namespace tarvo {

void CanvasSidecarFaults::look(const CanvasFileStore& files, const std::string& canvasID,
                               const UUID& workspaceID) {
    const auto fault = files.sidecarFault(canvasID, workspaceID);
    if (!fault) return;
    auto words = "Its sidecar " + files.sidecarURL(canvasID, workspaceID)->filename().native() +
                 " cannot be read (" + *fault +
                 "), so what that alone tells is missing: the changes that wait for approval, the reasons of "
                 "those that were made, and without an event log title, roles and revision too. The person "
                 "can put the file right with the host stopped; before a change of the canvas writes a new "
                 "one, a copy of it is kept.";
    const std::lock_guard lock(mutex_);
    unreadable_.insert_or_assign(canvasID, std::move(words));
}

std::string CanvasSidecarFaults::written(const std::string& canvasID, const CanvasWritten& write) {
    const std::lock_guard lock(mutex_);
    unreadable_.erase(canvasID);
    if (!write.sidecarCopy) return "";
    auto words = "Its sidecar could not be read and was replaced; as it was, it is kept as " +
                 write.sidecarCopy->filename().native() +
                 ". Changes that waited for approval, and the reasons of earlier ones, are told there alone.";
    copied_.insert_or_assign(canvasID, words);
    return words;
}

void CanvasSidecarFaults::forget(const std::string& canvasID) {
    const std::lock_guard lock(mutex_);
    unreadable_.erase(canvasID);
    copied_.erase(canvasID);
}

std::string CanvasSidecarFaults::words(const std::string& canvasID) const {
    const std::lock_guard lock(mutex_);
    const auto found = unreadable_.find(canvasID);
    return found != unreadable_.end() ? found->second : "";
}

HostNotices CanvasSidecarFaults::notices() const {
    const std::lock_guard lock(mutex_);
    HostNotices notices;
    for (const auto* faults : {&unreadable_, &copied_}) {
        for (const auto& [id, words] : *faults) notices.push_back(fmt::format("Canvas {}: {}", id, words));
    }
    return notices;
}

}  // namespace tarvo
