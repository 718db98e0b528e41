#pragma once

#include <map>
#include <mutex>
#include <string>

#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// What was to be kept on the disk and could not be. The person is told which file it is and why; whoever
/// asked for it may be a model, is told what came of it and that the person knows more, and sees no path. Any
/// thread may call.
class CanvasTroubles {
  public:
    /// For a failure that has no canvas yet.
    static constexpr std::string_view ofWorkspace{};

    /// Notes the reason until the canvas is kept again; gives the words for whoever asked. `what` is a
    /// sentence without its stop, such as "The canvas \"Plan\" could not be deleted".
    std::string note(std::string_view canvasID, const std::string& what, const std::string& reason) {
        const std::lock_guard lock(mutex_);
        lines_.insert_or_assign(std::string(canvasID), what + ": " + reason + ".");
        return what + ". " + std::string(nextStep);
    }
    /// The canvas was kept as a whole: what was told of it, and of the workspace, is over.
    void settle(std::string_view canvasID) {
        const std::lock_guard lock(mutex_);
        lines_.erase(std::string(canvasID));
        lines_.erase(std::string(ofWorkspace));
    }
    /// One line each.
    [[nodiscard]] HostNotices list() const {
        const std::lock_guard lock(mutex_);
        HostNotices notices;
        for (const auto& [id, line] : lines_) notices.push_back(line);
        return notices;
    }

    static constexpr std::string_view nextStep =
        "Tell the user, and leave it until they have seen to it: tarvo status tells them the reason.";

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::string> lines_;
};

}  // namespace tarvo
