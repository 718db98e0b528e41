#include <unistd.h>

#include <csignal>

#include "Bridge.hpp"

int main() {
    // A reader that goes away is noticed where it matters, at the write.
    std::signal(SIGPIPE, SIG_IGN);
    tarvo::ClientPipe client(STDIN_FILENO, STDOUT_FILENO);
    tarvo::HostConnection host(STDOUT_FILENO);
    tarvo::Bridge(client, host).run();
    return 0;
}
