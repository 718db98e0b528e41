#include "TarvoHost/CanvasNames.hpp"

#include <algorithm>
#include <functional>

#include "Canvas/CanvasIdentifier.hpp"
#include "Text/Folding.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

std::string folded(std::string_view text) {
    return caseFolded(trimmed(text));
}

/// The positions of the first rule that any position meets.
std::vector<std::size_t> firstMatches(std::size_t count,
                                      const std::vector<std::function<bool(std::size_t)>>& rules) {
    std::vector<std::size_t> found;
    for (const auto& rule : rules) {
        for (std::size_t at = 0; at < count; ++at) {
            if (rule(at)) found.push_back(at);
        }
        if (!found.empty()) break;
    }
    return found;
}

}  // namespace

std::string CanvasName::description() const {
    return "\"" + title + "\"  " + id + "  in workspace " + workspaceName;
}

Result<WorkspaceRecord, std::string> CanvasNames::workspace(const std::vector<WorkspaceRecord>& among,
                                                            const std::string& named) {
    const auto found =
        firstMatches(among.size(), {[&](std::size_t at) { return UUID::parse(named) == among[at].id; },
                                    [&](std::size_t at) { return folded(among[at].name) == folded(named); }});
    if (found.size() == 1) return among[found.front()];
    std::string words = found.empty()
                            ? "There is no workspace \"" + named + "\". These are there:"
                            : "Several workspaces are called \"" + named + "\". Name one by its id:";
    for (std::size_t at = 0; at < among.size(); ++at) {
        if (found.empty() || std::find(found.begin(), found.end(), at) != found.end())
            words += "\n  " + among[at].id.text() + "  " + among[at].name;
    }
    return failure(words + (among.empty() ? " none." : ""));
}

Result<std::size_t, std::string> CanvasNames::canvas(const std::vector<CanvasName>& among,
                                                     const std::string& named,
                                                     const std::optional<UUID>& workspaceID) {
    const auto isMeant = [&](std::size_t at) {
        return !workspaceID || among[at].workspaceID == *workspaceID;
    };
    const auto token = CanvasIdentifier::sanitized(named);
    const auto found = firstMatches(
        among.size(),
        {[&](std::size_t at) { return isMeant(at) && among[at].id == named; },
         [&](std::size_t at) {
             return isMeant(at) && token && CanvasIdentifier::sanitized(among[at].id) == token;
         },
         [&](std::size_t at) { return isMeant(at) && folded(among[at].title) == folded(named); }});
    if (found.size() == 1) return found.front();
    if (found.empty())
        return failure("There is no canvas \"" + named + "\"" + (workspaceID ? " in that workspace" : "") +
                       ". tarvo canvas list shows those that there are.");
    std::string words =
        "Several canvases are called \"" + named + "\". Name one by its id, or its workspace by --workspace:";
    for (const auto at : found) words += "\n  " + among[at].description();
    return failure(words);
}

}  // namespace tarvo
