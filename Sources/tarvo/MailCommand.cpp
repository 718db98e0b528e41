#include <CLI/CLI.hpp>
#include <memory>

#include "Commands.hpp"
#include "JSON/JSONValue.hpp"
#include "MCP/MCPCredentials.hpp"
#include "MeshCommand.hpp"
#include "Platform/Environment.hpp"
#include "Printing.hpp"
#include "tarvo-mcp/HostPost.hpp"

namespace tarvo::commands {
namespace {

std::string textOf(const JSONValue* value) {
    const auto* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr ? *text : "";
}

int trouble(const std::string& words, int status = failed) {
    printing::error(words);
    return status;
}

/// What the agent's own tool hands out: the mail is the agent's then, as if its program had asked.
int takeOwnMail(const std::filesystem::path& agentHome, bool json) {
    const auto credentials = MCPCredentials::load(agentHome);
    if (!credentials) return trouble(std::string(MCPCredentials::noCredentialMessage), hostMissing);
    const JSONObject call{{"method", "tools/call"},
                          {"params", JSONObject{{"name", "agent_reply"}, {"arguments", JSONObject()}}}};
    const auto body = JSONValue(call).serialized();
    const auto reply =
        postToHost(credentials->port, HostRequestHead::forTools(*credentials, body.size()), body);
    if (!reply) return trouble(reply.error().message, reply.error().isHostMissing ? hostMissing : failed);
    if (reply->status == 401) return trouble(std::string(MCPCredentials::staleCredentialMessage));
    const auto told = JSONValue::parse(reply->body).value_or(JSONValue());
    const auto* answer = told["structuredContent"];
    if (reply->status != 200 || answer == nullptr) {
        const auto* content = told["content"];
        const auto* pieces = content != nullptr ? content->arrayValue() : nullptr;
        const auto words =
            pieces != nullptr && !pieces->empty() ? textOf(pieces->front()["text"]) : textOf(told["error"]);
        return trouble(words.empty() ? "The host's answer was not understood." : words);
    }
    if (json) {
        printing::line(encodeJSON(*answer, {.pretty = true}));
        return succeeded;
    }
    const auto rendered = textOf((*answer)["rendered"]);
    if (!rendered.empty()) printing::lines(rendered);
    const auto* notices = (*answer)["notices"];
    if (const auto* list = notices != nullptr ? notices->arrayValue() : nullptr) {
        for (const auto& notice : *list) printing::lines(textOf(&notice));
    }
    if (rendered.empty()) printing::lines(textOf((*answer)["detail"]));
    return succeeded;
}

}  // namespace

void addMailCommand(CLI::App& app, std::function<int(const HostPaths&)>& action) {
    auto* mail = app.add_subcommand("mail", "In an agent's session: hand it its mail. Elsewhere: mesh mail");
    auto json = std::make_shared<bool>(false);
    mail->add_flag("--json", *json, "What a program would read");
    mail->callback([&action, json] {
        action = [json](const HostPaths& paths) {
            if (const auto agentHome = environmentValue("TARVO_AGENT_HOME"))
                return takeOwnMail(*agentHome, *json);
            return showMail(paths, "", false, *json);
        };
    });
}

}  // namespace tarvo::commands
