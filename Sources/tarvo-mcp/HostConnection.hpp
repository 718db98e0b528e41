#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <variant>

#include "HostReplyReader.hpp"
#include "MCP/MCPForwardDiagnostics.hpp"
#include "Platform/FileDescriptor.hpp"

namespace tarvo {

struct HostLimits {
    /// When for so long no byte came and none went, the request has failed.
    std::chrono::milliseconds silence{120'000};
    /// However slowly bytes trickle, nobody waits longer than this.
    std::chrono::milliseconds total{125'000};
    std::size_t maxBodyBytes = std::size_t{256} << 20;
};

struct HostTimedOut {};
/// The client stopped reading while the call was in flight.
struct ClientGone {};
using HostExchange = std::variant<HostReply, TransportError, HostTimedOut, ClientGone>;

/// The loopback connection to the host, kept between calls as long as the port stays the same and the host
/// keeps it open.
///
/// It looks whether a kept connection still stands before it sends, and sends no request twice: one that
/// fails on the way is reported, since nobody can know whether it ran.
class HostConnection {
  public:
    /// `clientOutput` is watched during an exchange for its reader's going; -1 watches nothing.
    explicit HostConnection(int clientOutput, HostLimits limits = {})
        : clientOutput_(clientOutput), limits_(limits) {}

    /// Sends one request, head and body together, and waits for its answer. What answers in another tongue
    /// than HTTP counts as a reply of status 0.
    HostExchange exchange(std::uint16_t port, std::string_view head, std::string_view body);

  private:
    class Attempt;

    int clientOutput_;
    HostLimits limits_;
    FileDescriptor kept_;
    std::uint16_t keptPort_ = 0;
};

}  // namespace tarvo
