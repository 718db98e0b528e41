#include <fmt/format.h>

#include <csignal>

#include "Commands.hpp"
#include "EndingSignals.hpp"
#include "Printing.hpp"
#include "TarvoHost/Host.hpp"

namespace tarvo::commands {

int serve(const HostPaths& paths, const ServeOptions& options) {
    const auto ending = blockEndingSignals();
    std::signal(SIGPIPE, SIG_IGN);

    auto host = Host::start({.home = paths.home, .port = options.port, .ownsProcessTree = true});
    if (!host) {
        printing::error(host.error());
        return failed;
    }
    for (const auto& notice : (*host)->notices()) printing::error(notice);
    printing::line(fmt::format("TARVO host ready on 127.0.0.1 port {}", (*host)->port()));
    int number = 0;
    ::sigwait(&ending, &number);
    host->reset();
    return succeeded;
}

}  // namespace tarvo::commands
