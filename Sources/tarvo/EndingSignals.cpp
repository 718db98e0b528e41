#include "EndingSignals.hpp"

#include <pthread.h>

#include <initializer_list>

namespace tarvo::commands {

sigset_t blockEndingSignals() {
    sigset_t ending;
    ::sigemptyset(&ending);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) ::sigaddset(&ending, number);
    ::pthread_sigmask(SIG_BLOCK, &ending, nullptr);
    return ending;
}

}  // namespace tarvo::commands
