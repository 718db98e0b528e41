#include <malloc.h>
#include <unistd.h>

#include <csignal>

#include "Bridge.hpp"

int main() {
    // A reader that goes away is noticed where it matters, at the write.
    std::signal(SIGPIPE, SIG_IGN);
    // A great message's memory goes back to the system with the message; by default the allocator would take
    // its size for the usual one and keep as much.
    constexpr int greatBytes = 1 << 20;
    mallopt(M_MMAP_THRESHOLD, greatBytes);
    mallopt(M_TRIM_THRESHOLD, greatBytes);

    tarvo::ClientPipe client(STDIN_FILENO, STDOUT_FILENO);
    tarvo::HostConnection host(STDOUT_FILENO);
    tarvo::Bridge(client, host).run();
    return 0;
}
