#include "Mesh/RoomExtensionV1.hpp"

namespace tarvo {

JSONValue RoomExtensionV1::encoded() const {
    JSONObject sender{{"handle", senderHandle.rawValue()}, {"actorType", wireWord(senderActorType)}};
    if (senderRef) sender.set("ref", *senderRef);
    JSONObject payload{{"roomId", roomId},
                       {"workspaceId", workspaceId},
                       {"visibility", wireWord(visibility)},
                       {"sender", std::move(sender)},
                       {"postedAt", postedAt.text()},
                       {"messageKind", wireWord(messageKind)}};
    if (!to.empty()) {
        JSONArray addressees;
        for (const auto& handle : to) addressees.emplace_back(JSONObject{{"handle", handle.rawValue()}});
        payload.set("to", std::move(addressees));
    }
    return payload;
}

std::optional<MeshHandle> RoomExtensionV1::decodeSender(const JSONValue& payload) {
    const auto* sender = payload["sender"];
    const auto* handle = sender != nullptr ? (*sender)["handle"] : nullptr;
    const auto* text = handle != nullptr ? handle->stringValue() : nullptr;
    return text != nullptr ? MeshHandle::make(*text) : std::nullopt;
}

}  // namespace tarvo
