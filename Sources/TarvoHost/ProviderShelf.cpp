#include "TarvoHost/ProviderShelf.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "Platform/Environment.hpp"
#include "Platform/ExecutableSearch.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo {

Result<std::unique_ptr<ProviderShelf>, std::string> ProviderShelf::open(const HostPaths& paths,
                                                                        const Clock& clock,
                                                                        HostNotices& notices) {
    std::unique_ptr<ProviderShelf> shelf(new ProviderShelf(paths.providers()));
    auto loaded = loadState<ProviderPreferences>(shelf->file_, clock.now(), notices);
    if (!loaded) return failure(loaded.error());
    if (*loaded) shelf->preferences_ = **std::move(loaded);
    return shelf;
}

std::optional<std::filesystem::path> ProviderShelf::program(const AIProvider& provider) {
    const auto searchPath = environmentValue("PATH").value_or("");
    for (const auto& name : provider.binaryNames) {
        if (auto found = findExecutable(std::string(name), searchPath)) return *std::move(found);
    }
    return std::nullopt;
}

bool ProviderShelf::isEnabled(std::string_view providerID) const {
    const std::lock_guard lock(mutex_);
    const auto& disabled = preferences_.disabled;
    return std::find(disabled.begin(), disabled.end(), providerID) == disabled.end();
}

Result<void, std::string> ProviderShelf::setEnabled(const std::string& providerID, bool enabled) {
    if (AIProvider::provider(providerID) == nullptr)
        return failure("There is no provider " + providerID + ".");
    const std::lock_guard lock(mutex_);
    auto changed = preferences_;
    std::erase(changed.disabled, providerID);
    if (!enabled) changed.disabled.push_back(providerID);
    if (auto saved = saveState(file_, changed); !saved) return saved;
    preferences_ = std::move(changed);
    return {};
}

Result<std::string, std::string> ProviderShelf::launchCommand(std::string_view providerID) const {
    const auto* provider = AIProvider::provider(providerID);
    if (provider == nullptr) {
        return failure(fmt::format("its default provider \"{}\" is not one that TARVO knows.",
                                   prefixOfCharacters(providerID, 64)));
    }
    if (!provider->launchCommand)
        return failure(fmt::format("its default provider {} is no program.", provider->displayName));
    if (!isEnabled(providerID)) {
        return failure(fmt::format("its default provider {} is switched off by the person in TARVO.",
                                   provider->displayName));
    }
    if (!program(*provider))
        return failure(
            fmt::format("its default provider {} is not installed on this machine.", provider->displayName));
    return std::string(*provider->launchCommand);
}

std::optional<std::string_view> ProviderShelf::openingArgument(std::string_view providerID) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 4> arguments = {
        {{"claude", ""}, {"codex", ""}, {"cursor", ""}, {"gemini", "-i"}}};
    for (const auto& [id, argument] : arguments) {
        if (id == providerID) return argument;
    }
    return std::nullopt;
}

}  // namespace tarvo
