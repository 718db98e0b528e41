#include "Providers/MCPJSONMaterializer.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "Providers/PlanDraft.hpp"
#include "Providers/ProviderJSON.hpp"
#include "Providers/SharedJSONFile.hpp"

namespace tarvo {
namespace {

struct SupportedProvider {
    std::string_view id;
    std::string_view fileBelowHome;
    bool namesTransport;
};

constexpr std::array supportedProviders{
    SupportedProvider{"cursor", ".cursor/mcp.json", true},
    SupportedProvider{"antigravity", ".gemini/config/mcp_config.json", false},
    SupportedProvider{"kimi", ".kimi-code/mcp.json", false},
};
static_assert(std::equal(supportedProviders.begin(), supportedProviders.end(),
                         MCPJSONMaterializer::supportedProviderIDs.begin(),
                         MCPJSONMaterializer::supportedProviderIDs.end(),
                         [](const SupportedProvider& provider, std::string_view id) {
                             return provider.id == id;
                         }));

constexpr std::string_view serversKey = "mcpServers";

const SupportedProvider* supported(std::string_view id) {
    const auto* const found = std::find_if(supportedProviders.begin(), supportedProviders.end(),
                                           [&](const auto& provider) { return provider.id == id; });
    return found == supportedProviders.end() ? nullptr : found;
}

JSONValue serverEntry(const SupportedProvider& provider, const std::filesystem::path& command) {
    JSONObject entry{{"command", command.native()}, {"args", JSONArray{}}};
    if (provider.namesTransport) entry.set("type", "stdio");
    return entry;
}

std::string unparseable(const std::filesystem::path& path) {
    return path.native() + " could not be parsed as JSON; left untouched.";
}

void writeServers(PlanDraft& draft, const std::filesystem::path& path, SharedJSONFile file,
                  JSONObject servers) {
    if (!file.canBeRewritten())
        return draft.note(path.native() +
                          " holds a number that writing it again would change; left untouched.");
    file.root.set(serversKey, std::move(servers));
    draft.writeShared(path, ProviderJSON::serialize(JSONValue(std::move(file.root)), true),
                      std::move(file.text));
}

void connect(PlanDraft& draft, const SupportedProvider& provider, const std::filesystem::path& command,
             const std::filesystem::path& path, const FileSnapshot& snapshot) {
    auto file = SharedJSONFile::read(path, snapshot);
    if (!file) return draft.note(unparseable(path));
    JSONObject servers;
    if (const auto* present = file->root.find(serversKey)) {
        if (const auto* object = present->objectValue()) {
            servers = *object;
        } else if (!SharedJSONFile::holdsNothing(*present)) {
            return draft.note(path.native() + " holds `mcpServers` that are not an object; left untouched.");
        }
    }
    const auto wanted = serverEntry(provider, command);
    const auto* const entry = servers.find(MCPJSONMaterializer::serverName);
    if (entry != nullptr && *entry == wanted) return;
    servers.set(MCPJSONMaterializer::serverName, wanted);
    writeServers(draft, path, *std::move(file), std::move(servers));
}

}  // namespace

std::optional<std::filesystem::path> MCPJSONMaterializer::configPath(
    std::string_view forProviderID, const std::filesystem::path& homeDirectory) {
    const auto* const provider = supported(forProviderID);
    return provider != nullptr ? std::optional(homeDirectory / provider->fileBelowHome) : std::nullopt;
}

MaterializationPlan MCPJSONMaterializer::connectPlan(std::string_view providerID,
                                                     const std::filesystem::path& tarvoMCPPath,
                                                     const std::filesystem::path& configPath,
                                                     const FileSnapshot& snapshot) {
    PlanDraft draft(std::string(providerID), snapshot);
    if (const auto* const provider = supported(providerID)) {
        connect(draft, *provider, tarvoMCPPath, configPath, snapshot);
    } else {
        draft.note(std::string(providerID) + " has no JSON MCP materializer.");
    }
    return std::move(draft).finish();
}

MaterializationPlan MCPJSONMaterializer::disconnectPlan(std::string_view providerID,
                                                        const std::filesystem::path& configPath,
                                                        const FileSnapshot& snapshot) {
    PlanDraft draft(std::string(providerID), snapshot);
    auto file = SharedJSONFile::read(configPath, snapshot);
    // Our entry may well stand in it.
    if (!file) draft.note(unparseable(configPath));
    if (!file) return std::move(draft).finish();
    const auto* const present = file->root.find(serversKey);
    const auto* const object = present != nullptr ? present->objectValue() : nullptr;
    if (object != nullptr && object->contains(serverName)) {
        auto servers = *object;
        servers.erase(serverName);
        writeServers(draft, configPath, *std::move(file), std::move(servers));
    }
    return std::move(draft).finish();
}

}  // namespace tarvo
