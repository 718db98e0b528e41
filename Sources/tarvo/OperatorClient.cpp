#include "OperatorClient.hpp"

#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "HostSocket.hpp"

namespace tarvo {
namespace {

struct Answer {
    unsigned status = 0;
    std::string_view body;
};

/// Splits what our own host answers and closes behind: a status line, headers, a body to the end.
std::optional<Answer> split(std::string_view text) {
    constexpr std::string_view version = "HTTP/1.1 ";
    constexpr std::string_view blankLine = "\r\n\r\n";
    const auto headEnd = text.find(blankLine);
    if (!text.starts_with(version) || headEnd == std::string_view::npos) return std::nullopt;
    Answer answer;
    std::from_chars(text.data() + version.size(), text.data() + text.size(), answer.status);
    answer.body = text.substr(headEnd + blankLine.size());
    return answer;
}

}  // namespace

OperatorFailure noHost(const HostPaths& paths) {
    return {true, "No TARVO host is running for " + paths.home.native() +
                      ". Start one with: tarvo serve --home " + paths.home.native()};
}

Result<std::string, OperatorFailure> OperatorClient::exchange(const std::string& body) const {
    const auto peer = connectToHostSocket(paths_.operatorSocket());
    if (!peer.isOpen()) return failure(noHost(paths_));
    const auto lost = [](int code) {
        return failure(
            OperatorFailure{false, "The host did not answer: " + std::generic_category().message(code)});
    };
    const auto request =
        "POST /operator HTTP/1.1\r\nHost: operator\r\nConnection: close\r\nContent-Length: " +
        std::to_string(body.size()) + "\r\n\r\n" + body;
    for (std::string_view left = request; !left.empty();) {
        const auto sent = ::send(peer.number(), left.data(), left.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno != EINTR) return lost(errno);
        if (sent > 0) left.remove_prefix(static_cast<std::size_t>(sent));
    }
    std::string text;
    std::array<char, 16384> chunk;
    while (true) {
        const auto count = ::recv(peer.number(), chunk.data(), chunk.size(), 0);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return lost(errno);
        if (count == 0) break;
        text.append(chunk.data(), static_cast<std::size_t>(count));
    }
    const auto answer = split(text);
    if (!answer) return lost(EPROTO);
    if (answer->status == 200) return std::string(answer->body);
    const auto refused = decodeJSON<OperatorError>(answer->body);
    return failure(OperatorFailure{
        false, refused ? refused->error : "The host answered " + std::to_string(answer->status) + "."});
}

}  // namespace tarvo
