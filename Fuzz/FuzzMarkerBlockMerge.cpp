// Merging twice is merging once, a malformed text is left alone, and text outside the markers is kept byte
// for byte. The input is the present text and the body, with a NUL byte between them.

#include <cstdlib>

#include "Configuration/MarkerBlockMerge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const auto existing = input.substr(0, nul);
    const auto body = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);

    const auto merged = MarkerBlockMerge::merge(existing, body);
    if (merged.changed != (merged.content != existing)) std::abort();
    if (merged.note) return merged.changed ? std::abort(), 0 : 0;
    if (MarkerBlockMerge::merge(merged.content, body) !=
        MarkerMergeResult{merged.content, false, std::nullopt})
        std::abort();
    if (MarkerBlockMerge::merge(merged.content, "other").note) std::abort();

    const auto block = MarkerBlockMerge::block(body);
    const auto at = merged.content.find(block);
    if (at == std::string::npos) std::abort();
    const auto before = std::string_view(merged.content).substr(0, at);
    const auto after = std::string_view(merged.content).substr(at + block.size());
    const auto start = existing.find(FennimarkMarkers::start);
    if (start == std::string_view::npos) {
        if (!before.starts_with(existing) || after != "\n") std::abort();
        if (before.substr(existing.size()).find_first_not_of('\n') != std::string_view::npos) std::abort();
    } else {
        const auto end = existing.find(FennimarkMarkers::end) + FennimarkMarkers::end.size();
        if (before != existing.substr(0, start) || after != existing.substr(end)) std::abort();
    }

    const auto removed = MarkerBlockMerge::removeBlock(merged.content);
    if (!removed.changed || removed.note || !std::string_view(removed.content).starts_with(before))
        std::abort();
    if (!after.ends_with(std::string_view(removed.content).substr(before.size()))) std::abort();
    return 0;
}
