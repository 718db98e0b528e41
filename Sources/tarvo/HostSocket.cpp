#include "HostSocket.hpp"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

namespace tarvo {

FileDescriptor connectToHostSocket(const std::filesystem::path& path) {
    // The socket is reached through its directory, since a socket's path may have about a hundred bytes only.
    const FileDescriptor directory(::open(path.parent_path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    FileDescriptor peer(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!directory.isOpen() || !peer.isOpen()) return {};
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const auto shortPath =
        "/proc/self/fd/" + std::to_string(directory.number()) + "/" + path.filename().native();
    shortPath.copy(address.sun_path, sizeof address.sun_path - 1);
    if (::connect(peer.number(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return {};
    return peer;
}

}  // namespace tarvo
