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

/// The text with the markers in it made inert, in one pass however many there are.
void appendInert(std::string& out, std::string_view text) {
    std::size_t done = 0;
    auto start = text.find(FennimarkMarkers::start);
    auto end = text.find(FennimarkMarkers::end);
    while (start != end) {  // as long as one of them is found
        const bool isStart = start < end;
        auto& next = isStart ? start : end;
        const auto marker = isStart ? FennimarkMarkers::start : FennimarkMarkers::end;
        out += text.substr(done, next - done);
        out += isStart ? inertStart : inertEnd;
        done = next + marker.size();
        next = text.find(marker, done);
    }
    out += text.substr(done);
}

void appendBlock(std::string& out, std::string_view body) {
    out += FennimarkMarkers::start;
    out += '\n';
    appendInert(out, trimmed(body));
    out += '\n';
    out += FennimarkMarkers::end;
}

/// Room for a block and what separates it, unless its body is full of markers.
std::size_t blockSize(std::string_view body) {
    constexpr std::size_t lineFeeds = 5;
    return body.size() + FennimarkMarkers::start.size() + FennimarkMarkers::end.size() + lineFeeds;
}

}  // namespace

std::string MarkerBlockMerge::block(std::string_view body) {
    std::string text;
    text.reserve(blockSize(body));
    appendBlock(text, body);
    return text;
}

MarkerMergeResult MarkerBlockMerge::merge(std::optional<std::string_view> existing, std::string_view body) {
    const auto text = existing.value_or(std::string_view());
    std::string content;
    content.reserve(text.size() + blockSize(body));
    const auto finish = [&](std::string_view before, std::string_view after) {
        content += before;
        appendBlock(content, body);
        content += after;
        return changedFrom(text, std::move(content));
    };
    if (text.empty()) return finish({}, "\n");
    return std::visit(overloaded{[&](Malformed) { return refused(text, BlockMarkers::fennimark); },
                                 [&](const Found& found) { return finish(found.before, found.after); },
                                 [&](Absent) {
                                     content += text;
                                     return finish(text.back() == '\n' ? "\n" : "\n\n", "\n");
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
