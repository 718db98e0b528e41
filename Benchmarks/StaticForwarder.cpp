// The floor that the bridge is measured against: a line in, a POST out, its body back as a line. It
// understands neither JSON nor failure.
//
//     StaticForwarder PORT keep|fresh

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::size_t maxMessageBytes = std::size_t{1} << 20;
char line[maxMessageBytes];
char message[maxMessageBytes];

int connectTo(const char* port) {
    const int connection = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(std::atoi(port)));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(connection, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) std::exit(1);
    return connection;
}

void writeAll(int descriptor, const char* bytes, std::size_t count) {
    while (count > 0) {
        const ssize_t written = write(descriptor, bytes, count);
        if (written <= 0) std::exit(1);
        bytes += written;
        count -= static_cast<std::size_t>(written);
    }
}

std::size_t readLine() {
    std::size_t length = 0;
    while (length < sizeof line) {
        const ssize_t count = read(STDIN_FILENO, line + length, sizeof line - length);
        if (count <= 0) std::exit(0);
        length += static_cast<std::size_t>(count);
        if (line[length - 1] == '\n') return length - 1;
    }
    std::exit(1);
}

void passOn(int connection, std::size_t lineBytes) {
    const int head =
        std::snprintf(message, sizeof message,
                      "POST /mcp/rpc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                      "Content-Length: %zu\r\n\r\n",
                      lineBytes);
    const auto headBytes = static_cast<std::size_t>(head);
    std::memcpy(message + headBytes, line, lineBytes);
    writeAll(connection, message, headBytes + lineBytes);

    std::size_t length = 0;
    while (length < sizeof message - 1) {
        const ssize_t count = read(connection, message + length, sizeof message - 1 - length);
        if (count <= 0) std::exit(1);
        length += static_cast<std::size_t>(count);
        message[length] = '\0';
        const char* const headEnd = std::strstr(message, "\r\n\r\n");
        if (headEnd == nullptr) continue;
        const char* const bodyLength = std::strstr(message, "Content-Length: ");
        if (bodyLength == nullptr) std::exit(1);
        const auto bodyStart = static_cast<std::size_t>(headEnd + 4 - message);
        if (length - bodyStart < std::strtoul(bodyLength + 16, nullptr, 10)) continue;
        message[length] = '\n';
        writeAll(STDOUT_FILENO, message + bodyStart, length - bodyStart + 1);
        return;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const bool keepsConnection = std::strcmp(argv[2], "keep") == 0;
    int connection = -1;
    while (true) {
        const std::size_t lineBytes = readLine();
        if (connection < 0) connection = connectTo(argv[1]);
        passOn(connection, lineBytes);
        if (!keepsConnection) {
            close(connection);
            connection = -1;
        }
    }
}
