#include "MeshReply.hpp"

#include <utility>

#include "JSON/JSONValue.hpp"
#include "MCP/MCPCredentials.hpp"
#include "MCP/TarvoPaths.hpp"
#include "Mesh/A2AExtensionRegistry.hpp"
#include "Mesh/A2AProtocol.hpp"
#include "Mesh/CascadeExtensionV1.hpp"
#include "Platform/Files.hpp"
#include "tarvo-mcp/HostPost.hpp"

namespace tarvo {
namespace {

constexpr std::string_view noToken =
    "This agent has no token for the mesh: its home holds no agent.local.json that can be read. The host "
    "writes "
    "it when it starts; tell the user.";

/// The agent's token for the mesh, from its home.
std::optional<std::string> meshToken(const std::filesystem::path& agentHome) {
    constexpr std::size_t maxFileBytes = std::size_t{64} << 10;
    const auto text = readOwnFile(TarvoPaths::agentCredentialFile(agentHome), maxFileBytes);
    const auto held = text ? JSONValue::parse(*text) : std::nullopt;
    const auto* member = held ? (*held)["agentToken"] : nullptr;
    const auto* token = member != nullptr ? member->stringValue() : nullptr;
    return token != nullptr && !token->empty() ? std::optional(*token) : std::nullopt;
}

/// The host knows what the answer comes from and lowers what is claimed here.
CascadeExtensionV1 freshClaim() {
    return {.triggerDepth = 0,
            .rootTriggerId = UUID::random().text(),
            .treeBudgetRemaining = {CascadeTreeBudget::maxRuns, CascadeTreeBudget::maxCredits},
            .originHost = "localhost",
            .hostPath = {"localhost"}};
}

std::string requestBody(const UUID& threadID, const std::string& answer) {
    const auto cascade = std::string(A2AExtensionRegistry::cascade);
    const JSONObject message{
        {"messageId", UUID::random().text()}, {"contextId", threadID.text()},
        {"role", wireWord(A2ARole::agent)},   {"parts", JSONArray{JSONObject{{"text", answer}}}},
        {"extensions", JSONArray{cascade}},   {"metadata", JSONObject{{cascade, freshClaim().encoded()}}}};
    return JSONValue(JSONObject{{"jsonrpc", "2.0"},
                                {"id", 1},
                                {"method", wireWord(A2AProtocol::Method::sendMessage)},
                                {"params", JSONObject{{"message", message}}}})
        .serialized();
}

/// The text at the end of a way through objects.
std::optional<std::string> textAt(const JSONValue& value, std::initializer_list<std::string_view> way) {
    const auto* at = &value;
    for (const auto& key : way) {
        at = (*at)[key];
        if (at == nullptr) return std::nullopt;
    }
    const auto* text = at->stringValue();
    return text != nullptr ? std::optional(*text) : std::nullopt;
}

}  // namespace

Result<std::string, MeshReply::Failure> MeshReply::send(const UUID& threadID,
                                                        const std::string& answer) const {
    const auto refuse = [](std::string message) { return failure(Failure{false, std::move(message)}); };
    const auto credentials = MCPCredentials::load(agentHome_);
    if (!credentials)
        return failure(Failure{true,
                               "No TARVO host has given this agent its credentials (mcp.local.json). Ask "
                               "the user to start one: tarvo serve"});
    const auto token = meshToken(agentHome_);
    if (!token) return refuse(std::string(noToken));
    const auto body = requestBody(threadID, answer);
    HostRequestHead head(A2AProtocol::rpcPath, credentials->port, body.size());
    head.add("Authorization", "Bearer " + *token);
    head.add(A2AProtocol::versionHeader, A2AProtocol::version);
    head.add(A2AProtocol::extensionsHeader, A2AExtensionRegistry::cascade);
    head.addOrigin();
    const auto reply = postToHost(credentials->port, std::move(head), body);
    if (!reply) return failure(Failure{reply.error().isHostMissing, reply.error().message});
    const auto told = JSONValue::parse(reply->body).value_or(JSONValue());
    if (reply->status != 200)
        return refuse(
            textAt(told, {"error"}).value_or("The host refused it (" + std::to_string(reply->status) + ")."));
    if (auto refused = textAt(told, {"error", "message"})) return refuse(*std::move(refused));
    const auto task = textAt(told, {"result", "task", "id"});
    if (!task) return refuse("The host's answer was not understood: it is unknown whether it took this.");
    return "Thread " + threadID.text() + " is answered and closed (task " + *task + ").";
}

}  // namespace tarvo
