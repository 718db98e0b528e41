#include "AttachClient.hpp"

#include <sys/socket.h>

#include <array>
#include <cerrno>

#include "HostSocket.hpp"

namespace tarvo {

AttachClient::AttachClient(const HostPaths& paths) : socket_(connectToHostSocket(paths.attachSocket())) {}

bool AttachClient::send() {
    while (!unsent_.empty()) {
        const auto count =
            ::send(socket_.number(), unsent_.data(), unsent_.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (count < 0 && errno == EINTR) continue;
        if (count < 0) return errno == EAGAIN;
        unsent_.erase(0, static_cast<std::size_t>(count));
    }
    return true;
}

Result<std::vector<AttachFrame>, std::string> AttachClient::receive() {
    std::array<char, 16384> chunk;
    const auto count = ::recv(socket_.number(), chunk.data(), chunk.size(), MSG_DONTWAIT);
    std::vector<AttachFrame> frames;
    if (count < 0 && (errno == EAGAIN || errno == EINTR)) return frames;
    if (count <= 0) return failure(std::string("The host is gone."));
    for (std::string_view bytes(chunk.data(), static_cast<std::size_t>(count)); true;) {
        auto frame = reader_.next(bytes);
        if (!frame) return failure(frame.error());
        if (!*frame) return frames;
        frames.push_back(**std::move(frame));
    }
}

}  // namespace tarvo
