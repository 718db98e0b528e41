#include <fmt/format.h>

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
};

}  // namespace tarvo::commands

namespace tarvo {

template <>
inline constexpr auto wire<commands::ProviderListing> =
    record(required("id", &commands::ProviderListing::id), required("name", &commands::ProviderListing::name),
           required("tagline", &commands::ProviderListing::tagline),
           absentWhenEmpty("path", &commands::ProviderListing::path),
           absentWhenEmpty("installCommand", &commands::ProviderListing::installCommand),
           absentWhenEmpty("docsURL", &commands::ProviderListing::docsURL));

}  // namespace tarvo

namespace tarvo::commands {
namespace {

using printing::plain;

std::optional<std::string> text(std::optional<std::string_view> words) {
    return words ? std::optional<std::string>(*words) : std::nullopt;
}

std::vector<ProviderListing> surveyProviders() {
    const auto searchPath = environmentValue("PATH").value_or("");
    std::vector<ProviderListing> listings;
    for (const auto& provider : AIProvider::registry()) {
        ProviderListing listing{.id = std::string(provider.id),
                                .name = std::string(provider.displayName),
                                .tagline = std::string(provider.tagline),
                                .path = std::nullopt,
                                .installCommand = text(provider.installCommand),
                                .docsURL = text(provider.docsURL)};
        for (const auto& binary : provider.binaryNames) {
            if (const auto found = findExecutable(std::string(binary), searchPath); found && !listing.path)
                listing.path = found->native();
        }
        listings.push_back(std::move(listing));
    }
    return listings;
}

/// Carries out the change of one provider's file below the home, and tells what came of it.
int change(const HostPaths& paths, const MaterializationPlan& plan, const std::string& upToDate,
           const std::string& done) {
    for (const auto& note : plan.notes) printing::error(plain(note));
    if (!plan.notes.empty()) return failed;
    if (plan.operations.empty()) {
        printing::line(upToDate);
        return succeeded;
    }
    const auto home = RootDirectory::open(paths.home);
    if (!home) {
        printing::error(plain(home.error().message()));
        return failed;
    }
    const auto outcome = MaterializationExecutor(*home).apply(plan);
    for (const auto& note : outcome.notes) printing::error(plain(note));
    if (!outcome.failed.empty()) return failed;
    printing::line(done);
    return succeeded;
}

}  // namespace

int listProviders(bool json) {
    const auto listings = surveyProviders();
    if (json) {
        printing::line(encodeJSON(listings, {.pretty = true}));
        return succeeded;
    }
    std::vector<std::vector<std::string>> rows;
    for (const auto& listing : listings) {
        const auto hint = listing.installCommand ? "not installed: " + *listing.installCommand : "no program";
        rows.push_back({listing.id, listing.name, listing.path ? plain(*listing.path) : hint});
    }
    printing::table({"ID", "NAME", "PROGRAM"}, rows, "There are no providers.");
    return succeeded;
}

int connectProvider(const HostPaths& paths, const ConnectOptions& options) {
    auto bridge = options.bridge.empty()
                      ? MCPBinaryLocator().locate({.environment = &environmentValue,
                                                   .homeDirectory = paths.home,
                                                   .bundleResourcesDirectory = std::nullopt,
                                                   .isExecutableFile = &isExecutableFile})
                      : std::optional(options.bridge);
    if (!bridge) {
        printing::error(MCPBinaryLocator::notInstalledMessage);
        return failed;
    }
    // The provider starts it from wherever it stands itself.
    const auto program = std::filesystem::absolute(*bridge).lexically_normal();
    if (!isExecutableFile(program)) {
        printing::error(plain(program.native()) + " is no program that can be run.");
        return failed;
    }
    const auto file = MCPJSONMaterializer::configPath(options.provider, paths.home);
    const auto plan = MCPJSONMaterializer::connectPlan(options.provider, program, file.value_or(paths.home),
                                                       LiveFileSnapshot());
    const auto shown = file ? plain(file->native()) : "";
    return change(paths, plan, options.provider + " is connected already, in " + shown + ".",
                  "Connected " + options.provider + " to " + plain(program.native()) + ", in " + shown +
                      ". Restart it to see TARVO's tools.");
}

int disconnectProvider(const HostPaths& paths, const std::string& provider) {
    const auto file = MCPJSONMaterializer::configPath(provider, paths.home);
    const auto plan =
        MCPJSONMaterializer::disconnectPlan(provider, file.value_or(paths.home), LiveFileSnapshot());
    const auto shown = file ? plain(file->native()) : "";
    return change(paths, plan, provider + " was not connected.",
                  "Disconnected " + provider + ", in " + shown + ".");
}

}  // namespace tarvo::commands
