#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "HostReplyReader.hpp"
#include "HostRequestHead.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Why there is no answer.
struct HostPostFailure {
    /// Whether nobody listens there; nothing was sent then.
    bool isHostMissing = false;
    /// A whole sentence.
    std::string message;
};

/// Sends one request to the host on that port and waits for its answer, whatever it is.
[[nodiscard]] Result<HostReply, HostPostFailure> postToHost(std::int64_t port, HostRequestHead head,
                                                            std::string_view body);

}  // namespace tarvo
