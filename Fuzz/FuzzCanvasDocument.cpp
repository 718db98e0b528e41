// A scene that is read is written, and what is written reads back as the same scene; neither costs anything
// unknown.

#include <cstdlib>

#include "Canvas/CanvasDocument.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto document = CanvasDocument::decode(text);
    if (!document) return 0;
    const auto encoded = document->encoded();
    if (!encoded) std::abort();
    const auto again = CanvasDocument::decode(*encoded);
    if (!again || *again != *document || again->encoded() != encoded) std::abort();
    // What has no name here passes through; a member that is passed over may be more than a value can hold.
    if (const auto original = JSONValue::parse(text)) {
        const auto written = *JSONValue::parse(*encoded);
        for (const auto& [key, value] : *original->objectValue()) {
            if (written[key] == nullptr) std::abort();
        }
    }
    const auto summary = document->summary(3);
    if (summary.elementCount + summary.deletedCount != static_cast<std::int64_t>(document->elements.size()))
        std::abort();
    for (const auto& label : summary.labels) {
        if (label.size() > CanvasSummary::labelByteLimit) std::abort();
    }
    return 0;
}
