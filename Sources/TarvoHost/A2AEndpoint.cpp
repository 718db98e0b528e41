#include "TarvoHost/A2AEndpoint.hpp"

#include <fmt/format.h>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "Mesh/A2AProtocol.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo {

/// One call of a method.
struct A2AEndpoint::Call {
    std::string method;
    /// An object; empty when there are none.
    JSONValue params;
    UUID agentID;
    ToolCaller caller;
    const std::set<std::string>& activated;
    HTTPClientPresence& client;
};

namespace {

constexpr JSONLimits limits{.maxDepth = 128};

MeshRefusal badParams(std::string message) {
    return {A2AErrorCode::invalidParams, std::move(message)};
}

/// The one token that a request presents; an empty text for none, or for two that differ.
std::string_view tokenOf(const HTTPRequest& head) {
    constexpr std::string_view scheme = "Bearer ";
    std::string_view bearer;
    if (const auto authorization = head.header("authorization");
        authorization && authorization->starts_with(scheme))
        bearer = authorization->substr(scheme.size());
    const auto own = head.header("x-tarvo-agent-token").value_or("");
    if (bearer.empty()) return own;
    return own.empty() || own == bearer ? bearer : std::string_view();
}

/// The query's `tenant`.
std::optional<std::string_view> tenantOf(std::string_view target) {
    const auto query = target.find('?');
    if (query == std::string_view::npos) return std::nullopt;
    auto rest = target.substr(query + 1);
    while (!rest.empty()) {
        const auto pair = rest.substr(0, rest.find('&'));
        rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        constexpr std::string_view key = "tenant=";
        if (pair.starts_with(key)) return pair.substr(key.size());
    }
    return std::nullopt;
}

/// All that the headers of that name activate.
std::set<std::string> activatedBy(const HTTPRequest& request) {
    std::set<std::string> activated;
    for (const auto& [name, value] : request.headers) {
        if (name == A2AProtocol::extensionsHeader)
            activated.merge(A2AExtensionRegistry::parseActivation(value));
    }
    return activated;
}

std::optional<std::string> textParam(const JSONValue& params, std::string_view key) {
    const auto* value = params[key];
    const auto* text = value != nullptr ? value->stringValue() : nullptr;
    return text != nullptr ? std::optional(*text) : std::nullopt;
}

/// A message as the protocol's clients write it: its pieces are `parts`, and empty lists are left out.
Result<A2AMessage, MeshRefusal> messageOf(const JSONValue& params) {
    const auto* given = params["message"];
    const auto* members = given != nullptr ? given->objectValue() : nullptr;
    if (members == nullptr) return failure(badParams("params.message must be a message object."));
    auto message = *members;
    if (const auto* parts = message.find("parts"); parts != nullptr && !message.contains("content"))
        message.set("content", *parts);
    if (!message.contains("extensions")) message.set("extensions", JSONArray());
    if (!message.contains("metadata")) message.set("metadata", JSONObject());
    auto decoded = decodeJSONValue<A2AMessage>(JSONValue(message));
    if (!decoded)
        return failure(badParams("params.message is no message: " + decoded.error().message() + "."));
    if (decoded->messageId.empty()) return failure(badParams("params.message.messageId must not be empty."));
    for (const auto& part : decoded->content) {
        if (!part.text) {
            return failure(
                MeshRefusal{A2AErrorCode::contentTypeNotSupported,
                            "Only parts with a text are taken. Write anything else into a file and say "
                            "where it is."});
        }
    }
    return *std::move(decoded);
}

/// What a message says in the extensions that this system reads.
Result<MeshDesk::Outgoing, MeshRefusal> outgoing(const A2AMessage& message, const UUID& from,
                                                 const std::set<std::string>& activated) {
    if (const auto refused = A2AExtensionRegistry::admit(activated, message))
        return failure(MeshRefusal{refused->errorCode(), refused->message()});
    MeshDesk::Outgoing outgoing{.from = from, .messageID = message.messageId, .text = message.textContent()};
    if (const auto* payload = message.metadata.find(A2AExtensionRegistry::cascade)) {
        if (auto claim = CascadeExtensionV1::decode(*payload)) outgoing.claim = *std::move(claim);
    }
    const auto invalid = [](std::string_view uri, std::string detail) {
        const A2AExtensionRegistry::AdmissionFailure failed{
            A2AExtensionRegistry::AdmissionFailure::Kind::invalidExtensionPayload, std::string(uri),
            std::move(detail)};
        return failure(MeshRefusal{failed.errorCode(), failed.message()});
    };
    if (const auto* payload = message.metadata.find(A2AExtensionRegistry::mail)) {
        const auto mail = MailExtensionV1::decode(*payload);
        if (!mail) return invalid(A2AExtensionRegistry::mail, mail.error().reason);
        outgoing.priority = mail->priority;
    }
    if (const auto* payload = message.metadata.find(A2AExtensionRegistry::tarvo)) {
        if (const auto* contract = (*payload)["taskEnvelope"]) {
            auto envelope = decodeJSONValue<TaskEnvelope>(*contract);
            if (!envelope) return invalid(A2AExtensionRegistry::tarvo, envelope.error().message());
            outgoing.envelope = *std::move(envelope);
        }
    }
    return outgoing;
}

/// What the same message would be as a call of the tool: what a person is asked about, and what is kept of
/// it.
JSONObject argumentsOf(std::string_view key, JSONValue whom, const MeshDesk::Outgoing& message) {
    JSONObject arguments{{std::string(key), std::move(whom)}, {"text", message.text}};
    if (message.envelope) arguments.set("task", encodeJSONValue(*message.envelope));
    return arguments;
}

/// Whom a message is for, so that a person who allows it allows no wider one.
JSONValue whomOf(const MeshDesk::Address& address) {
    const auto within = address.channelID ? " in channel " + address.channelID->text() : std::string();
    if (address.visibility == MeshVisibility::room) return "everyone" + within;
    if (address.visibility == MeshVisibility::zone)
        return (address.zone ? "zone " + address.zone->rawValue() : "its own zone") + within;
    JSONArray handles;
    for (const auto& handle : address.to) handles.push_back(handle.rawValue());
    return handles;
}

JSONValue errorOf(const JSONValue& id, const MeshRefusal& refused) {
    std::optional<JSONValue> data;
    if (refused.error)
        data = JSONObject{{std::string(A2AExtensionRegistry::error), refused.error->encoded()}};
    return A2AJSONRPCResponse::error(id, refused.code, refused.message, data);
}

}  // namespace

LoopbackRoom A2AEndpoint::room() {
    return {
        [](std::string_view path) { return path == A2AProtocol::rpcPath || path == A2AProtocol::cardPath; },
        {[this](const HTTPRequest& head) { return refusal(head); },
         [this](const HTTPRequest& request, HTTPClientPresence& client) {
             return request.target == A2AProtocol::rpcPath ? rpc(request, client) : card(request);
         }}};
}

std::optional<HTTPReply> A2AEndpoint::refusal(const HTTPRequest& head) const {
    const bool isRPC = head.target == A2AProtocol::rpcPath;
    if (!isRPC && head.target.starts_with(A2AProtocol::rpcPath)) return refusedReply(404, "Nothing is here.");
    if (head.method != (isRPC ? "POST" : "GET"))
        return refusedReply(405, isRPC ? "Only POST is served here." : "Only GET is served here.");
    if (isRPC && !parts_.mesh.agent(tokenOf(head)))
        return refusedReply(401,
                            "Unknown capability token. It stands in .fennimark/tarvo/agent.local.json of the "
                            "agent's home; present it as Authorization: Bearer.");
    return std::nullopt;
}

HTTPReply A2AEndpoint::card(const HTTPRequest& request) const {
    const auto tenant = tenantOf(request.target);
    const auto agent = tenant ? UUID::parse(*tenant) : parts_.mesh.agent(tokenOf(request));
    if (!agent && !tenant)
        return refusedReply(400, "Name the agent: ?tenant= with its id, or present its capability token.");
    const auto card = agent ? parts_.mesh.card(*agent, parts_.baseURL()) : std::nullopt;
    if (!card) return refusedReply(404, "There is no agent of that id on this mesh.");
    return {200, encodeJSON(*card)};
}

HTTPReply A2AEndpoint::rpc(const HTTPRequest& request, HTTPClientPresence& client) {
    const auto respond = [](const JSONValue& response) { return HTTPReply{200, response.serialized()}; };
    JSONReader reader(request.body, limits);
    const auto body = JSONValue::read(reader);
    if (!body || !reader.finish())
        return respond(A2AJSONRPCResponse::error({}, A2AErrorCode::parseError,
                                                 "The body is no JSON document: " + reader.message() + "."));
    const auto called = A2AJSONRPCRequest::parse(*body);
    if (!called)
        return respond(A2AJSONRPCResponse::error({}, A2AErrorCode::invalidRequest,
                                                 "The body is no JSON-RPC 2.0 request with a method."));
    const auto id = called->id.value_or(JSONValue());
    if (request.header(A2AProtocol::versionHeader) != A2AProtocol::version)
        return respond(A2AJSONRPCResponse::error(
            id, A2AErrorCode::unsupportedProtocolVersion,
            fmt::format("Only version {} of the protocol is served. Say so in the header {}.",
                        A2AProtocol::version, A2AProtocol::versionHeader)));
    const auto agent = parts_.mesh.agent(tokenOf(request));
    const auto caller = agent ? parts_.caller(*agent, request) : std::nullopt;
    if (!caller) return refusedReply(401, "Unknown capability token.");
    auto params = called->params.value_or(JSONObject());
    if (params.isNull()) params = JSONObject();
    if (params.objectValue() == nullptr)
        return respond(
            A2AJSONRPCResponse::error(id, A2AErrorCode::invalidParams, "params must be an object."));
    const auto activated = activatedBy(request);
    const auto answered = answer({called->method, params, *agent, *caller, activated, client});
    return respond(answered ? A2AJSONRPCResponse::result(id, *answered) : errorOf(id, answered.error()));
}

A2AEndpoint::Answer A2AEndpoint::answer(const Call& call) {
    if (const auto method = fromWireWord<A2AProtocol::Method>(call.method)) {
        switch (*method) {
            case A2AProtocol::Method::sendMessage:
                return sendMessage(call);
            case A2AProtocol::Method::getTask:
                return getTask(call);
            case A2AProtocol::Method::cancelTask:
                return cancelTask(call);
        }
    }
    if (const auto method = A2AExtensionRegistry::tarvoMethod(call.method)) {
        switch (*method) {
            case A2AExtensionRegistry::TarvoMethod::originateMessage:
                return originateMessage(call);
            case A2AExtensionRegistry::TarvoMethod::listPeers:
                return listPeers(call);
            case A2AExtensionRegistry::TarvoMethod::inviteToChannel:
                return byTool(call, "agent_invite_to_channel");
            case A2AExtensionRegistry::TarvoMethod::createAgent:
                return byTool(call, "agent_create");
        }
    }
    return failure(MeshRefusal{
        A2AErrorCode::methodNotFound,
        fmt::format(
            "There is no method {}. Served are SendMessage, GetTask, CancelTask, and OriginateMessage, "
            "ListPeers, InviteToChannel and CreateAgent below {}/.",
            prefixOfCharacters(call.method, 100), A2AExtensionRegistry::tarvo)});
}

A2AEndpoint::Answer A2AEndpoint::asReply(const Call& call, const JSONObject& arguments,
                                         const std::function<Answer()>& run) {
    std::optional<Answer> answer;
    const auto outcome = parts_.desk.callInstead(
        "agent_reply", arguments, call.caller, call.client, [&](const MCPCallerIdentity& identity) {
            if (auto scope = MCPScopeRefusal::resolve(&identity, "agent_reply"); !scope) return scope.error();
            answer = run();
            return *answer ? MCPToolOutcome::ok({}) : MCPToolOutcome::error(answer->error().message);
        });
    if (answer) return *std::move(answer);
    return failure(MeshRefusal{A2AErrorCode::unsupportedOperation, *outcome.errorMessage(),
                               ErrorExtensionV1{.code = MeshErrorCode::forbidden}});
}

JSONValue A2AEndpoint::taskOf(const Call& call, const MeshDesk::Sent& sent) const {
    auto length = std::optional<std::int64_t>();
    if (const auto* configuration = call.params["configuration"]) {
        if (const auto* given = (*configuration)["historyLength"]) length = given->asInt();
    }
    if (const auto task = parts_.mesh.task(call.agentID, sent.taskID)) return task->encodedTask(length);
    // An answer to a thread whose task is no longer kept.
    return JSONObject{{"id", sent.taskID.text()},
                      {"contextId", sent.threadID.text()},
                      {"status", JSONObject{{"state", wireWord(A2ATaskState::inputRequired)}}}};
}

A2AEndpoint::Answer A2AEndpoint::sendMessage(const Call& call) {
    const auto message = messageOf(call.params);
    if (!message) return failure(message.error());
    auto out = outgoing(*message, call.agentID, call.activated);
    if (!out) return failure(out.error());
    const auto tasked = [&](const Result<MeshDesk::Sent, MeshRefusal>& sent) -> Answer {
        if (!sent) return failure(sent.error());
        return JSONObject{{"task", taskOf(call, *sent)}};
    };
    if (message->contextId && !message->contextId->empty()) {
        const auto thread = UUID::parse(*message->contextId);
        if (!thread)
            return failure(
                badParams("contextId must be a thread's UUID, to answer it. Leave it out to begin one."));
        if (out->envelope)
            return failure(
                badParams("An answer hands over no task. Leave contextId out to begin a thread with it."));
        return asReply(call, argumentsOf("threadId", thread->text(), *out),
                       [&] { return tasked(parts_.mesh.reply(*out, *thread)); });
    }
    const auto tenant = textParam(call.params, "tenant");
    const auto agent = tenant ? UUID::parse(*tenant) : std::nullopt;
    const auto recipient = agent && *agent != MeshDesk::personID ? parts_.mesh.handle(*agent)
                           : tenant                              ? MeshHandle::make(*tenant)
                                                                 : std::nullopt;
    if (!recipient)
        return failure(
            badParams("Name whom the message is for: params.tenant, the tenant of a card's interface or an "
                      "agent's handle; or "
                      "message.contextId, the thread that it answers."));
    return asReply(call, argumentsOf("to", recipient->rawValue(), *out),
                   [&] { return tasked(parts_.mesh.send(*out, *recipient)); });
}

namespace {

Result<UUID, MeshRefusal> taskIDOf(const JSONValue& params) {
    auto named = textParam(params, "id");
    if (!named) named = textParam(params, "name");
    if (!named) return failure(badParams("params.id must be a task's id."));
    auto id = UUID::parse(*named);
    if (!id) id = A2ATaskRecord::taskID(*named);
    if (!id) return failure(MeshRefusal{A2AErrorCode::taskNotFound, "That is no task's id."});
    return *id;
}

}  // namespace

A2AEndpoint::Answer A2AEndpoint::getTask(const Call& call) {
    const auto id = taskIDOf(call.params);
    if (!id) return failure(id.error());
    const auto* length = call.params["historyLength"];
    const auto task = parts_.mesh.task(call.agentID, *id);
    if (!task) return failure(task.error());
    return task->encodedTask(length != nullptr ? length->asInt() : std::nullopt);
}

A2AEndpoint::Answer A2AEndpoint::cancelTask(const Call& call) {
    const auto id = taskIDOf(call.params);
    if (!id) return failure(id.error());
    return asReply(call, {{"cancelTask", id->text()}}, [&]() -> Answer {
        const auto task = parts_.mesh.cancel(call.agentID, *id);
        if (!task) return failure(task.error());
        return task->encodedTask();
    });
}

A2AEndpoint::Answer A2AEndpoint::originateMessage(const Call& call) {
    const auto message = messageOf(call.params);
    if (!message) return failure(message.error());
    const auto out = outgoing(*message, call.agentID, call.activated);
    if (!out) return failure(out.error());
    MeshDesk::Address address;
    if (const auto visibility = textParam(call.params, "visibility")) {
        const auto word = fromWireWord<MeshVisibility>(*visibility);
        if (!word) return failure(badParams("params.visibility must be room, directed or zone."));
        address.visibility = *word;
    }
    const auto addHandle = [&](const JSONValue& value) {
        const auto* text = value.stringValue();
        const auto handle = text != nullptr ? MeshHandle::make(*text) : std::nullopt;
        if (handle) address.to.push_back(*handle);
        return handle.has_value();
    };
    if (const auto* to = call.params["to"]) {
        const auto* list = to->arrayValue();
        const bool isRead =
            list != nullptr ? std::all_of(list->begin(), list->end(), addHandle) : addHandle(*to);
        if (!isRead) return failure(badParams("params.to must be a handle, or a list of handles."));
    }
    if (const auto zone = textParam(call.params, "zone")) {
        address.zone = MeshHandle::make(*zone);
        if (!address.zone) return failure(badParams("params.zone is no zone's name."));
    }
    if (const auto channel = textParam(call.params, "channelId")) {
        address.channelID = UUID::parse(*channel);
        if (!address.channelID) return failure(badParams("params.channelId must be a channel's UUID."));
    }
    return asReply(call, argumentsOf("to", whomOf(address), *out), [&]() -> Answer {
        const auto deliveries = parts_.mesh.originate(*out, address);
        if (!deliveries) return failure(deliveries.error());
        JSONArray told;
        for (const auto& [recipient, outcome] : *deliveries) {
            JSONObject delivery{{"recipient", recipient.rawValue()}, {"delivered", outcome.has_value()}};
            if (outcome) {
                delivery.set("task", taskOf(call, *outcome));
            } else {
                delivery.set("error", *errorOf({}, outcome.error())["error"]);
            }
            told.push_back(std::move(delivery));
        }
        return JSONObject{{"deliveries", std::move(told)}};
    });
}

A2AEndpoint::Answer A2AEndpoint::listPeers(const Call& call) {
    return JSONObject{{"peers", encodeJSONValue(parts_.mesh.peers(call.agentID))},
                      {"channels", encodeJSONValue(parts_.mesh.channels(call.agentID))}};
}

A2AEndpoint::Answer A2AEndpoint::byTool(const Call& call, const std::string& tool) {
    const auto outcome = parts_.desk.call(tool, *call.params.objectValue(), call.caller, call.client);
    if (const auto* payload = outcome.payload()) return JSONValue(*payload);
    return failure(MeshRefusal{A2AErrorCode::unsupportedOperation, *outcome.errorMessage()});
}

}  // namespace tarvo
