#include <fmt/format.h>

#include <algorithm>
#include <functional>

#include "Agents/AIProvider.hpp"
#include "Commands.hpp"
#include "JSON/JSONCodec.hpp"
#include "MCP/MCPBinaryLocator.hpp"
#include "Platform/Environment.hpp"
#include "Platform/ExecutableSearch.hpp"
#include "Printing.hpp"
#include "Providers/LiveFileSnapshot.hpp"
#include "Providers/MCPJSONMaterializer.hpp"
#include "Providers/MaterializationExecutor.hpp"
#include "Providers/ProviderHooks.hpp"
#include "TarvoHost/ProviderShelf.hpp"
#include "Text/UTF8.hpp"

namespace tarvo::commands {

/// One line of the catalogue, as this machine has it.
struct ProviderListing {
    std::string id;
    std::string name;
    std::string tagline;
    /// The program that was found; absent when it is not installed.
    std::optional<std::string> path;
    std::optional<std::string> installCommand;
    std::optional<std::string> docsURL;
    /// Whether the person lets it be launched.
    bool isEnabled = true;
};

}  // namespace tarvo::commands

namespace tarvo {

template <>
inline constexpr auto wire<commands::ProviderListing> =
    record(required("id", &commands::ProviderListing::id), required("name", &commands::ProviderListing::name),
           required("tagline", &commands::ProviderListing::tagline),
           absentWhenEmpty("path", &commands::ProviderListing::path),
           absentWhenEmpty("installCommand", &commands::ProviderListing::installCommand),
           absentWhenEmpty("docsURL", &commands::ProviderListing::docsURL),
           required("isEnabled", &commands::ProviderListing::isEnabled));

}  // namespace tarvo

namespace tarvo::commands {
namespace {

using printing::plain;
using Path = std::filesystem::path;

std::optional<std::string> text(std::optional<std::string_view> words) {
    return words ? std::optional<std::string>(*words) : std::nullopt;
}

std::vector<ProviderListing> surveyProviders(const HostPaths& paths) {
    // Damage is the host's to set aside; here nothing is switched off then.
    constexpr std::size_t maxBytes = std::size_t{1} << 20;
    const auto stored = readFile(paths.providers(), maxBytes);
    const auto preferences =
        decodeJSON<ProviderPreferences>(stored.value_or("")).value_or(ProviderPreferences());
    const auto& disabled = preferences.disabled;
    std::vector<ProviderListing> listings;
    for (const auto& provider : AIProvider::registry()) {
        ProviderListing listing{.id = std::string(provider.id),
                                .name = std::string(provider.displayName),
                                .tagline = std::string(provider.tagline),
                                .path = std::nullopt,
                                .installCommand = text(provider.installCommand),
                                .docsURL = text(provider.docsURL)};
        if (const auto program = ProviderShelf::program(provider)) listing.path = program->native();
        listing.isEnabled = std::find(disabled.begin(), disabled.end(), provider.id) == disabled.end();
        listings.push_back(std::move(listing));
    }
    return listings;
}

/// The file that a provider reads its servers from.
std::optional<Path> serverFile(const HostPaths& paths, const std::string& provider) {
    auto file = MCPJSONMaterializer::configPath(provider, paths.home);
    if (!file)
        printing::error(fmt::format("{} has no JSON MCP materializer. There is one for {}.", plain(provider),
                                    fmt::join(MCPJSONMaterializer::supportedProviderIDs, ", ")));
    return file;
}

using Planner = std::function<MaterializationPlan(const FileSnapshot& snapshot)>;

/// Plans and carries out the change of one file below the home, and tells what came of it.
int changeServers(const HostPaths& paths, const Path& file, const Planner& planner, std::string_view upToDate,
                  std::string_view done) {
    const auto home = RootDirectory::open(paths.home);
    if (!home) {
        printing::error(plain(home.error().message()));
        return failed;
    }
    const auto plan = planner(LiveFileSnapshot(*home));
    const auto outcome = MaterializationExecutor(*home).apply(plan);
    for (const auto& note : outcome.notes) printing::error(plain(note));
    const bool isRefused = plan.operations.empty() && !plan.notes.empty();
    if (isRefused || !outcome.failed.empty()) return failed;
    printing::line(fmt::format("{} {} ({}).", plan.provider, plan.operations.empty() ? upToDate : done,
                               plain(file.native())));
    return succeeded;
}

std::optional<Path> bridgeProgram(const HostPaths& paths, const ConnectOptions& options) {
    const auto found = options.bridge.empty()
                           ? MCPBinaryLocator().locate({.environment = &environmentValue,
                                                        .homeDirectory = paths.home,
                                                        .bundleResourcesDirectory = std::nullopt,
                                                        .isExecutableFile = &isExecutableFile})
                           : std::optional(options.bridge);
    if (!found) {
        printing::error(MCPBinaryLocator::notInstalledMessage);
        return std::nullopt;
    }
    // The provider starts it from wherever it stands itself.
    auto program = std::filesystem::absolute(*found).lexically_normal();
    // A path that is no UTF-8 cannot stand in a JSON file.
    if (isExecutableFile(program) && isValidUTF8(program.native())) return program;
    printing::error(plain(program.native()) + " is no program that can be run.");
    return std::nullopt;
}

}  // namespace

int listProviders(const HostPaths& paths, bool json) {
    const auto listings = surveyProviders(paths);
    if (json) {
        printing::line(encodeJSON(listings, {.pretty = true}));
        return succeeded;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& listing : listings) {
        const auto hint = listing.installCommand ? "not installed: " + *listing.installCommand : "no program";
        rows.push_back(
            {listing.id, listing.name,
             (listing.path ? plain(*listing.path) : hint) + (listing.isEnabled ? "" : " (switched off)")});
    }
    printing::table({"ID", "NAME", "PROGRAM"}, rows, "There are no providers.");
    return succeeded;
}

int listHooks() {
    printing::lines(ProviderHooks::capabilityMarkdownTable());
    return succeeded;
}

int connectProvider(const HostPaths& paths, const ConnectOptions& options) {
    const auto file = serverFile(paths, options.provider);
    if (!file) return misused;
    const auto program = bridgeProgram(paths, options);
    if (!program) return failed;
    return changeServers(
        paths, *file,
        [&](const FileSnapshot& snapshot) {
            return MCPJSONMaterializer::connectPlan(options.provider, *program, *file, snapshot);
        },
        "is connected already",
        "is connected to " + plain(program->native()) + "; restart it to see TARVO's tools");
}

int disconnectProvider(const HostPaths& paths, const std::string& provider) {
    const auto file = serverFile(paths, provider);
    if (!file) return misused;
    return changeServers(
        paths, *file,
        [&](const FileSnapshot& snapshot) {
            return MCPJSONMaterializer::disconnectPlan(provider, *file, snapshot);
        },
        "was not connected", "is disconnected");
}

}  // namespace tarvo::commands
