// Whatever stands in an engine selection's file: there is an engine to work by, a file that is not understood
// never selects the event log, and one that is comes back from its text unchanged.

#include <cstdlib>

#include "Canvas/Migration/CanvasEngineSelection.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    const CanvasEngineSelectionLoad load{
        CanvasStateFile::understood<CanvasEngineSelection>(text, "selection")};
    const auto selection = load.resolved({1});
    if (load.refusal()) {
        if (selection.engine != CanvasStorageEngine::snapshot || !selection.lastFallback) std::abort();
        return 0;
    }
    const auto encoded = encodeJSON(selection, storedJSON);
    const auto again = CanvasStateFile::understood<CanvasEngineSelection>(encoded, "selection");
    if (CanvasEngineSelectionLoad{again}.resolved({1}) != selection) std::abort();
    if (selection.lastFallback && selection.lastFallback->message().empty()) std::abort();
    return 0;
}
