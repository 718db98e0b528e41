#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "TarvoHost/HTTPServer.hpp"

namespace tarvo {

/// A part of the loopback service: some targets and who answers them.
struct LoopbackRoom {
    /// Whether it is this room's, told by the target without its query.
    std::function<bool(std::string_view path)> serves;
    HTTPService service;
};

/// What all that is served on the loopback lies behind.
///
/// A page in a browser must not get in, even one that knows a token: a foreign `Origin` is refused, and so is
/// a `Host` that is not this listener's own, which a name pointed at the loopback would bring (DNS
/// rebinding).
class LoopbackDoor {
  public:
    explicit LoopbackDoor(std::vector<LoopbackRoom> rooms) : rooms_(std::move(rooms)) {}

    /// What the listener serves. The port is told once it is known, before the server starts.
    [[nodiscard]] HTTPService service();
    void setPort(std::uint16_t port) { port_ = port; }

  private:
    [[nodiscard]] std::optional<HTTPReply> refusal(const HTTPRequest& head) const;
    [[nodiscard]] const LoopbackRoom* room(const HTTPRequest& head) const;

    const std::vector<LoopbackRoom> rooms_;
    std::atomic<std::uint16_t> port_ = 0;
};

/// An answer that is an object with a line in `error`.
[[nodiscard]] HTTPReply refusedReply(unsigned status, std::string_view why);

}  // namespace tarvo
