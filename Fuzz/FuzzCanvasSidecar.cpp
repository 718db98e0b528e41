// A sidecar that is read holds to its limits once validated, and comes back from its file unchanged.

#include <cstdlib>

#include "Canvas/CanvasSidecar.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const auto sidecar = decodeJSON<CanvasSidecar>({reinterpret_cast<const char*>(data), size});
    if (!sidecar) return 0;
    const auto valid = sidecar->validated();
    if (valid.validated() != valid) std::abort();
    if (valid.defaultRole > CanvasSidecar::maxPersistedDefaultRole) std::abort();
    if (valid.activity.size() > CanvasSidecar::activityLimit) std::abort();
    for (const auto& entry : valid.activity) {
        if (entry.logLine().find('\n') != std::string::npos) std::abort();
    }
    for (const auto& proposal : valid.proposals) {
        if (proposal.envelope.operation.kind().empty()) std::abort();
        (void)proposal.envelope.operation.targetIDs();
    }
    const auto encoded = encodeJSON(valid, storedJSON);
    const auto again = decodeJSON<CanvasSidecar>(encoded);
    if (!again || *again != valid || encodeJSON(*again, storedJSON) != encoded) std::abort();
    return 0;
}
