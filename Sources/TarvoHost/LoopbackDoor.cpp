#include "TarvoHost/LoopbackDoor.hpp"

#include "JSON/JSONValue.hpp"

namespace tarvo {

HTTPReply refusedReply(unsigned status, std::string_view why) {
    return {status, JSONValue(JSONObject{{"error", why}}).serialized()};
}

HTTPService LoopbackDoor::service() {
    return {[this](const HTTPRequest& head) { return refusal(head); },
            [this](const HTTPRequest& request, HTTPClientPresence& client) {
                const auto* found = room(request);
                return found != nullptr ? found->service.handle(request, client)
                                        : refusedReply(404, "Nothing is here.");
            }};
}

const LoopbackRoom* LoopbackDoor::room(const HTTPRequest& head) const {
    const std::string_view target = head.target;
    const auto path = target.substr(0, target.find('?'));
    for (const auto& room : rooms_) {
        if (room.serves(path)) return &room;
    }
    return nullptr;
}

std::optional<HTTPReply> LoopbackDoor::refusal(const HTTPRequest& head) const {
    const auto port = std::to_string(port_.load());
    const auto isOwn = [&](std::string_view authority) {
        return authority == "127.0.0.1:" + port || authority == "localhost:" + port;
    };
    const auto host = head.header("host");
    if (!host) return refusedReply(400, "A request must name its host, once.");
    if (!isOwn(*host)) return refusedReply(403, "This host is not named so.");
    if (head.headerCount("origin") > 0) {
        const auto origin = head.header("origin");
        constexpr std::string_view scheme = "http://";
        if (!origin || !origin->starts_with(scheme) || !isOwn(origin->substr(scheme.size()))) {
            return refusedReply(403, "Pages of other origins have no business here.");
        }
    }
    const auto* found = room(head);
    return found != nullptr ? found->service.refusal(head) : refusedReply(404, "Nothing is here.");
}

}  // namespace tarvo
