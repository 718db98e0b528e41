#include "HostRequestHead.hpp"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "Platform/Environment.hpp"

namespace tarvo {

HostRequestHead::HostRequestHead(std::string_view path, std::int64_t port, std::size_t bodyBytes) {
    text_.reserve(512);
    text_ += "POST ";
    text_ += path;
    text_ += " HTTP/1.1\r\n";
    add("Host", "127.0.0.1:" + std::to_string(port));
    add("Content-Length", std::to_string(bodyBytes));
    add("Content-Type", "application/json");
}

HostRequestHead HostRequestHead::forTools(const MCPCredentials& credentials, std::size_t bodyBytes) {
    HostRequestHead head("/mcp/rpc", credentials.port, bodyBytes);
    head.add("x-tarvo-agent-token", credentials.token);
    head.add("x-tarvo-session", credentials.sessionID);
    head.addOrigin();
    return head;
}

void HostRequestHead::add(std::string_view name, std::string_view value) {
    text_ += name;
    text_ += ": ";
    text_ += value;
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; };
    std::replace_if(text_.end() - static_cast<std::ptrdiff_t>(value.size()), text_.end(), isControl, ' ');
    text_ += "\r\n";
}

void HostRequestHead::addOrigin() {
    const auto session = environmentValue("TARVO_SESSION_ID");
    if (!session) return;
    add("x-tarvo-origin-session", *session);
    // An empty proof is sent as it is; only a missing variable sends none.
    if (const char* proof = std::getenv("TARVO_SESSION_PROOF")) add("x-tarvo-origin-proof", proof);
}

std::string HostRequestHead::take() {
    text_ += "\r\n";
    return std::move(text_);
}

}  // namespace tarvo
