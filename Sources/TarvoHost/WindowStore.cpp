#include "TarvoHost/WindowStore.hpp"

#include <utility>

namespace tarvo {

const PaneLayout* WindowState::layout(const UUID& workspace) const {
    const auto found = layouts.find(workspace.text());
    return found != layouts.end() ? &found->second : nullptr;
}

Result<std::unique_ptr<WindowStore>, std::string> WindowStore::open(const HostPaths& paths,
                                                                    const Clock& clock,
                                                                    HostTroubles& troubles,
                                                                    HostNotices& notices) {
    std::unique_ptr<WindowStore> store(new WindowStore(paths.window(), troubles));
    auto loaded = loadState<WindowState>(store->file_, clock.now(), notices);
    if (!loaded) return failure(loaded.error());
    if (*loaded) store->state_ = **std::move(loaded);
    return store;
}

WindowState WindowStore::state() const {
    const std::lock_guard lock(mutex_);
    return state_;
}

void WindowStore::change(const std::function<void(WindowState&)>& edit) {
    const std::lock_guard lock(mutex_);
    auto changed = state_;
    edit(changed);
    if (changed == state_) return;
    state_ = std::move(changed);
    if (auto saved = saveState(file_, state_); !saved)
        troubles_.add("How the window stands could not be kept: " + saved.error());
}

}  // namespace tarvo
