#include "Canvas/CanvasConnection.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "Platform/FNV1a.hpp"

namespace tarvo {
namespace {

/// What is left free between a border and the arrow's end.
constexpr double gap = 4;

struct Vector {
    double x = 0;
    double y = 0;
};

Vector centre(const CanvasElement& element) {
    return {element.x + element.width / 2, element.y + element.height / 2};
}

/// How far it is from an element's centre to its outline in a direction of length 1.
double reach(const CanvasElement& element, Vector direction) {
    const double halfWidth = std::abs(element.width) / 2;
    const double halfHeight = std::abs(element.height) / 2;
    if (halfWidth == 0 || halfHeight == 0) return 0;
    // The outline is upright in a system that is turned with the element.
    const double cosine = std::cos(element.angle);
    const double sine = std::sin(element.angle);
    const double across = std::abs(direction.x * cosine + direction.y * sine) / halfWidth;
    const double down = std::abs(direction.y * cosine - direction.x * sine) / halfHeight;
    if (element.type == "ellipse") return 1 / std::hypot(across, down);
    if (element.type == "diamond") return 1 / (across + down);
    return 1 / std::max(across, down);
}

struct Line {
    Vector from;
    Vector to;
};

/// From border to border on the line between the centres; of elements that meet, from centre to centre, and
/// of elements with one centre across them, so that there always is something to see.
Line drawn(const CanvasElement& from, const CanvasElement& to) {
    const auto start = centre(from);
    const auto end = centre(to);
    const double distance = std::hypot(end.x - start.x, end.y - start.y);
    if (distance == 0) {
        const double half = std::max({std::abs(from.width), std::abs(to.width), 2.0}) / 2;
        return {{start.x - half, start.y}, {start.x + half, start.y}};
    }
    const Vector direction{(end.x - start.x) / distance, (end.y - start.y) / distance};
    const double before = reach(from, direction) + gap;
    const double behind = reach(to, {-direction.x, -direction.y}) + gap;
    if (before + behind >= distance) return {start, end};
    return {{start.x + direction.x * before, start.y + direction.y * before},
            {end.x - direction.x * behind, end.y - direction.y * behind}};
}

JSONValue binding(const std::string& elementID) {
    return JSONObject{{"elementId", elementID}, {"focus", 0}, {"gap", gap}};
}

CanvasElement newArrow(const std::string& id, const CanvasElement& from, const CanvasElement& to) {
    constexpr std::uint64_t seedBound = 2147483647;
    CanvasElement arrow;
    arrow.id = id;
    arrow.type = "arrow";
    // Renderers draw one seed in one way, but 0 in another way each time.
    arrow.seed = static_cast<std::int64_t>(FNV1a::hash64("seed:" + id) % (seedBound - 1) + 1);
    if (from.frameID == to.frameID) arrow.frameID = from.frameID;
    arrow.extra = JSONObject{{"startArrowhead", nullptr}, {"endArrowhead", "arrow"}, {"roundness", nullptr}};
    return arrow;
}

void draw(CanvasElement& arrow, const CanvasElement& from, const CanvasElement& to) {
    const auto line = drawn(from, to);
    const Vector along{line.to.x - line.from.x, line.to.y - line.from.y};
    arrow.x = line.from.x;
    arrow.y = line.from.y;
    arrow.width = std::abs(along.x);
    arrow.height = std::abs(along.y);
    arrow.angle = 0;
    arrow.extra.set("points", JSONArray{JSONArray{0, 0}, JSONArray{along.x, along.y}});
    arrow.extra.set("lastCommittedPoint", nullptr);
    arrow.extra.set("startBinding", binding(from.id));
    arrow.extra.set("endBinding", binding(to.id));
    // What describes the corners of an elbow arrow does not fit a straight one.
    arrow.extra.set("elbowed", false);
    for (const auto* key : {"fixedSegments", "startIsSpecial", "endIsSpecial"}) arrow.extra.erase(key);
}

void bind(CanvasElement& end, const std::string& arrowID) {
    auto& bound = end.boundElements;
    if (std::none_of(bound.begin(), bound.end(), [&](const auto& one) { return one.id == arrowID; }))
        bound.push_back({arrowID, "arrow"});
}

const std::string* boundTo(const CanvasElement& arrow, const char* member) {
    const auto* binding = arrow.extra.find(member);
    const auto* id = binding != nullptr ? (*binding)["elementId"] : nullptr;
    return id != nullptr ? id->stringValue() : nullptr;
}

}  // namespace

CanvasConnection CanvasConnection::between(const CanvasOperation::ConnectElements& wanted,
                                           const CanvasDocument& in,
                                           const std::vector<std::size_t>& positions) {
    const auto& elements = in.elements;
    const auto& from = elements[positions[1]];
    const auto& to = elements[positions[2]];
    CanvasConnection connection;
    const bool isThere = positions[0] < elements.size() && !elements[positions[0]].isDeleted;
    connection.arrow = isThere ? elements[positions[0]] : newArrow(wanted.arrowID, from, to);
    for (std::size_t end = 1; end <= 2; ++end) {
        connection.ends.emplace_back(positions[end], elements[positions[end]]);
        bind(connection.ends.back().second, wanted.arrowID);
    }
    for (const auto* member : {"startBinding", "endBinding"}) {
        const auto* former = boundTo(connection.arrow, member);
        const auto position = former != nullptr ? elements.find(*former) : std::nullopt;
        const auto isListed = [&](const auto& end) { return end.first == position; };
        if (!position || std::any_of(connection.ends.begin(), connection.ends.end(), isListed)) continue;
        auto unbound = elements[*position];
        const auto isTheArrow = [&](const CanvasBoundElement& one) { return one.id == wanted.arrowID; };
        if (std::erase_if(unbound.boundElements, isTheArrow) > 0)
            connection.ends.emplace_back(*position, std::move(unbound));
    }
    draw(connection.arrow, from, to);
    return connection;
}

}  // namespace tarvo
