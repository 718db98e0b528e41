#include "Configuration/MarkerBlockMerge.hpp"

#include <algorithm>
#include <variant>

#include "Platform/Result.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

constexpr std::string_view inertStart = "<!-- fennimark&#58;start -->";
constexpr std::string_view inertEnd = "<!-- fennimark&#58;end -->";

struct Absent {};
struct Malformed {};
/// The text on both sides of a block.
struct Found {
    std::string_view before;
    std::string_view after;
};

std::size_t occurrences(std::string_view text, std::string_view wanted) {
    std::size_t count = 0;
    for (auto at = text.find(wanted); at != std::string_view::npos;
         at = text.find(wanted, at + wanted.size()))
        ++count;
    return count;
}

std::variant<Absent, Malformed, Found> locate(std::string_view text, const BlockMarkers& markers) {
    if (markers.start.empty() || markers.end.empty()) return Malformed{};
    const auto starts = occurrences(text, markers.start);
    const auto ends = occurrences(text, markers.end);
    if (starts == 0 && ends == 0) return Absent{};
    const auto start = text.find(markers.start);
    const auto end = text.find(markers.end);
    if (starts != 1 || ends != 1 || start >= end) return Malformed{};
    return Found{text.substr(0, start), text.substr(end + markers.end.size())};
}

MarkerMergeResult untouched(std::string_view text) {
    return {std::string(text), false, std::nullopt};
}

MarkerMergeResult refused(std::string_view text, const BlockMarkers& markers) {
    auto note = std::string(markers.start) + " / " + std::string(markers.end) +
                " markers malformed or out of order; left the file untouched to avoid corruption.";
    return {std::string(text), false, std::move(note)};
}

MarkerMergeResult changedFrom(std::string_view text, std::string content) {
    const bool changed = content != text;
    return {std::move(content), changed, std::nullopt};
}

void replaceAll(std::string& text, std::string_view wanted, std::string_view replacement) {
    for (auto at = text.find(wanted); at != std::string::npos;
         at = text.find(wanted, at + replacement.size()))
        text.replace(at, wanted.size(), replacement);
}

}  // namespace

std::string MarkerBlockMerge::block(std::string_view body) {
    std::string inert(body);
    replaceAll(inert, FennimarkMarkers::start, inertStart);
    replaceAll(inert, FennimarkMarkers::end, inertEnd);
    std::string text(FennimarkMarkers::start);
    text += '\n';
    text += trimmed(inert);
    text += '\n';
    text += FennimarkMarkers::end;
    return text;
}

MarkerMergeResult MarkerBlockMerge::merge(std::optional<std::string_view> existing, std::string_view body) {
    auto managed = block(body);
    if (!existing || existing->empty()) return {managed + "\n", true, std::nullopt};
    const auto text = *existing;
    return std::visit(overloaded{[&](Malformed) { return refused(text, BlockMarkers::fennimark); },
                                 [&](const Found& found) {
                                     return changedFrom(text, std::string(found.before) + managed +
                                                                  std::string(found.after));
                                 },
                                 [&](Absent) {
                                     const std::string_view gap = text.back() == '\n' ? "\n" : "\n\n";
                                     auto content = std::string(text) + std::string(gap) + managed + "\n";
                                     return MarkerMergeResult{std::move(content), true, std::nullopt};
                                 }},
                      locate(text, BlockMarkers::fennimark));
}

MarkerMergeResult MarkerBlockMerge::removeBlock(std::string_view from, const BlockMarkers& markers) {
    return std::visit(
        overloaded{[&](Malformed) { return refused(from, markers); }, [&](Absent) { return untouched(from); },
                   [&](Found found) {
                       if (isBlank(found.before)) {
                           const auto text = found.after.find_first_not_of("\r\n");
                           found.after.remove_prefix(std::min(text, found.after.size()));
                           if (isBlank(found.after)) found.after = {};
                       }
                       return changedFrom(from, std::string(found.before) + std::string(found.after));
                   }},
        locate(from, markers));
}

}  // namespace tarvo
