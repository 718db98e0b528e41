#include "Mesh/A2ATaskState.hpp"

namespace tarvo {

bool canTransition(A2ATaskState from, A2ATaskState to) {
    using enum A2ATaskState;
    switch (from) {
        case submitted:
            return to == working || to == failed || to == canceled || to == rejected;
        case working:
            return to == inputRequired || to == authRequired || to == completed || to == failed ||
                   to == canceled;
        case inputRequired:
        case authRequired:
            return to == working || to == failed || to == canceled;
        case unspecified:
        case completed:
        case failed:
        case canceled:
        case rejected:
            return false;
    }
    return false;
}

}  // namespace tarvo
