#pragma once

#include <string>
#include <vector>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/AttachFrame.hpp"
#include "TarvoHost/HostPaths.hpp"

namespace tarvo {

/// One end of a joined session. Nothing but `join` waits; the descriptor tells when there is something to do.
class AttachClient {
  public:
    /// Not open when no host serves the home.
    explicit AttachClient(const HostPaths& paths);

    [[nodiscard]] bool isOpen() const { return socket_.isOpen(); }
    [[nodiscard]] int descriptor() const { return socket_.number(); }
    /// Puts a frame in line to be sent.
    void queue(AttachFrame frame) { unsent_ += frame.encoded(); }
    [[nodiscard]] std::size_t unsentBytes() const { return unsent_.size(); }
    /// Sends what the host takes now. False when it is gone.
    bool send();
    /// What has come. The error is a sentence: the host is gone, or speaks otherwise.
    Result<std::vector<AttachFrame>, std::string> receive();

  private:
    FileDescriptor socket_;
    AttachFrameReader reader_;
    std::string unsent_;
};

}  // namespace tarvo
