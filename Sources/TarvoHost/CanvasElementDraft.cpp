#include "TarvoHost/CanvasElementDraft.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <utility>

#include "Platform/FNV1a.hpp"
#include "Text/Graphemes.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using Size = CanvasElementDraft::Size;
using Words = std::vector<std::string_view>;
/// What is wrong, if anything is.
using Trouble = std::optional<std::string>;

constexpr double defaultFontSize = 20;
constexpr double lineHeight = 1.25;
/// The width of an average character of the default font, in font sizes.
constexpr double characterWidth = 0.55;
constexpr double defaultShapeWidth = 160;
constexpr double defaultShapeHeight = 80;

const Words drawableTypes{"rectangle", "ellipse", "diamond", "text", "line", "arrow", "freedraw", "frame"};
const Words shapeTypes{"rectangle", "ellipse", "diamond"};
const Words textType{"text"};
const Words lineTypes{"line", "arrow"};
const Words strokeTypes{"line", "arrow", "freedraw"};

/// What a description may say of an element.
struct Member {
    std::string_view name;
    JSONKind kind;
    /// The types of elements that have it; all when empty.
    Words types{};
    /// The only values; any when empty.
    Words values{};
};
const std::vector<Member> members{
    {"id", JSONKind::string},
    {"type", JSONKind::string},
    {"x", JSONKind::number},
    {"y", JSONKind::number},
    {"width", JSONKind::number},
    {"height", JSONKind::number},
    {"angle", JSONKind::number},
    {"strokeColor", JSONKind::string},
    {"backgroundColor", JSONKind::string},
    {"fillStyle", JSONKind::string, {}, {"solid", "hachure", "cross-hatch", "zigzag"}},
    {"strokeWidth", JSONKind::number},
    {"strokeStyle", JSONKind::string, {}, {"solid", "dashed", "dotted"}},
    {"roughness", JSONKind::number},
    {"opacity", JSONKind::number},
    {"groupIds", JSONKind::array},
    {"frameId", JSONKind::string},
    {"link", JSONKind::string},
    {"locked", JSONKind::boolean},
    {"roundness", JSONKind::object},
    {"seed", JSONKind::number},
    {"customData", JSONKind::object},
    {"label", JSONKind::string, shapeTypes},
    {"text", JSONKind::string, textType},
    {"fontSize", JSONKind::number, textType},
    {"fontFamily", JSONKind::number, textType},
    {"textAlign", JSONKind::string, textType, {"left", "center", "right"}},
    {"verticalAlign", JSONKind::string, textType, {"top", "middle", "bottom"}},
    {"lineHeight", JSONKind::number, textType},
    {"autoResize", JSONKind::boolean, textType},
    {"points", JSONKind::array, strokeTypes},
    {"startArrowhead", JSONKind::string, lineTypes},
    {"endArrowhead", JSONKind::string, lineTypes},
    {"name", JSONKind::string, {"frame"}},
};
/// What the canvas itself keeps.
const Words keptByCanvas{"isDeleted", "version",      "versionNonce",      "updated",
                         "index",     "originalText", "lastCommittedPoint"};
/// What ties two elements together, and would do so from one side only.
const Words bindings{"boundElements", "containerId", "startBinding", "endBinding"};
/// What programs replace by a value of their own when it is not above 0.
const Words positives{"strokeWidth", "fontSize", "lineHeight"};

bool holds(const Words& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

auto memberCalled(std::string_view name) {
    return std::find_if(members.begin(), members.end(),
                        [&](const Member& each) { return each.name == name; });
}

bool fits(const Member& member, std::string_view type) {
    return member.types.empty() || holds(member.types, type);
}

std::string_view named(JSONKind kind) {
    switch (kind) {
        case JSONKind::string:
            return "a text";
        case JSONKind::number:
            return "a number";
        case JSONKind::boolean:
            return "true or false";
        case JSONKind::array:
            return "a list";
        default:
            return "an object";
    }
}

bool isWithinLimit(double number) {
    return std::abs(number) <= CanvasElementDraft::numberLimit;
}

std::string withinLimit() {
    return fmt::format("from {} to {}", -CanvasElementDraft::numberLimit, CanvasElementDraft::numberLimit);
}

Trouble troubleWith(const Member& member, const JSONValue& value) {
    if (value.kind() != member.kind) return fmt::format("{} must be {}", member.name, named(member.kind));
    if (!member.values.empty() && !holds(member.values, *value.stringValue()))
        return fmt::format("{} must be one of {}", member.name, fmt::join(member.values, ", "));
    const auto number = value.doubleValue();
    if (number && member.name != "seed" && !isWithinLimit(*number))
        return fmt::format("{} must be {}", member.name, withinLimit());
    if (holds(positives, member.name) && *number <= 0) return fmt::format("{} must be above 0", member.name);
    if (member.name == "opacity" && (*number < 0 || *number > 100)) return "opacity must be from 0 to 100";
    if (member.name == "groupIds") {
        for (const auto& id : *value.arrayValue()) {
            if (id.stringValue() == nullptr) return "every entry of groupIds must be a text";
        }
    }
    return std::nullopt;
}

Trouble unknownMember(std::string_view name, std::string_view type) {
    Words known;
    for (const auto& member : members) {
        if (fits(member, type)) known.push_back(member.name);
    }
    return fmt::format("an element of type {} has no {}. It has {}", type, prefixOfCharacters(name, 64),
                       fmt::join(known, ", "));
}

/// Leaves of a description what an element of that type is made from.
Trouble sift(JSONObject& object, std::string_view type) {
    const auto described = object;
    Words kept;
    for (const auto& [name, value] : described) {
        const bool isEmpty = value.isNull() || (value.arrayValue() != nullptr && value.arrayValue()->empty());
        if (value.isNull() || (holds(bindings, name) && isEmpty)) {
            object.erase(name);
            continue;
        }
        if (holds(keptByCanvas, name)) {
            kept.push_back(name);
            continue;
        }
        if (holds(bindings, name))
            return name +
                   " cannot be set: give a shape its words as label, and join two elements with "
                   "canvas_connect_elements";
        const auto member = memberCalled(name);
        if (member != members.end() && !fits(*member, type)) {
            if (name == "text") return "only text elements have text; give a shape its words as label";
            if (name == "label") return "label is a text for a rectangle, ellipse or diamond";
        }
        if (member == members.end() || !fits(*member, type)) return unknownMember(name, type);
        if (auto trouble = troubleWith(*member, value)) return trouble;
    }
    if (kept.empty()) return std::nullopt;
    return fmt::format("the canvas keeps {} itself; leave that out", fmt::join(kept, ", "));
}

double number(const JSONObject& object, std::string_view key, double otherwise) {
    const auto* value = object.find(key);
    return value != nullptr ? value->doubleValue().value_or(otherwise) : otherwise;
}

void setUnlessGiven(JSONObject& object, std::string_view key, JSONValue value) {
    if (!object.contains(key)) object.set(key, std::move(value));
}

Trouble completeBox(JSONObject& object, Size otherwise) {
    setUnlessGiven(object, "width", otherwise.width);
    setUnlessGiven(object, "height", otherwise.height);
    if (number(object, "width", 0) > 0 && number(object, "height", 0) > 0) return std::nullopt;
    return "width and height must be above 0; x and y are the top left corner";
}

Trouble completeText(JSONObject& object) {
    const auto* text = object.find("text");
    if (text == nullptr || isBlank(*text->stringValue())) return "a text element needs its text";
    const auto fontSize = number(object, "fontSize", defaultFontSize);
    const auto size = CanvasElementDraft::sizeOfText(*text->stringValue(), fontSize);
    object.set("originalText", *text);
    setUnlessGiven(object, "autoResize", true);
    setUnlessGiven(object, "fontSize", fontSize);
    setUnlessGiven(object, "fontFamily", 5);
    setUnlessGiven(object, "textAlign", "left");
    setUnlessGiven(object, "verticalAlign", "top");
    object.set("containerId", nullptr);
    setUnlessGiven(object, "lineHeight", lineHeight);
    return completeBox(object, size);
}

/// A point of a line, from its start; nothing for anything but a pair of numbers.
std::optional<Size> pointOf(const JSONValue& value) {
    const auto* pair = value.arrayValue();
    if (pair == nullptr || pair->size() != 2) return std::nullopt;
    const auto x = (*pair)[0].doubleValue();
    const auto y = (*pair)[1].doubleValue();
    if (!x || !y) return std::nullopt;
    return Size{*x, *y};
}

Trouble completeStroke(JSONObject& object, std::string_view type) {
    if (!object.contains("points")) {
        const auto width = number(object, "width", defaultShapeWidth);
        const auto height = number(object, "height", 0);
        object.set("points", JSONArray{JSONArray{0, 0}, JSONArray{width, height}});
    }
    const auto given = *object.find("points")->arrayValue();
    if (given.size() < 2) return "points must be a list of at least two [x, y] pairs";
    std::vector<Size> points;
    for (const auto& entry : given) {
        const auto point = pointOf(entry);
        if (!point)
            return "every entry of points must be a pair [x, y] of numbers, measured from the element's x "
                   "and y";
        if (!isWithinLimit(point->width) || !isWithinLimit(point->height))
            return "every number in points must be " + withinLimit();
        points.push_back(*point);
    }
    // A line begins where the element is; the format wants its first point to say so.
    const auto start = points.front();
    object.set("x", number(object, "x", 0) + start.width);
    object.set("y", number(object, "y", 0) + start.height);
    Size least = start;
    Size most = start;
    JSONArray shifted;
    for (const auto& [x, y] : points) {
        least = {std::min(least.width, x), std::min(least.height, y)};
        most = {std::max(most.width, x), std::max(most.height, y)};
        shifted.emplace_back(JSONArray{x - start.width, y - start.height});
    }
    if (most.width == least.width && most.height == least.height) return "the points must not all be one";
    object.set("points", std::move(shifted));
    object.set("width", most.width - least.width);
    object.set("height", most.height - least.height);
    object.set("lastCommittedPoint", nullptr);
    if (type == "freedraw") {
        // Without a pen's own pressures it is told to make some up, or nothing is drawn.
        object.set("pressures", JSONArray());
        object.set("simulatePressure", true);
        return std::nullopt;
    }
    object.set("startBinding", nullptr);
    object.set("endBinding", nullptr);
    setUnlessGiven(object, "startArrowhead", nullptr);
    setUnlessGiven(object, "endArrowhead", type == "arrow" ? JSONValue("arrow") : JSONValue());
    if (type == "arrow") object.set("elbowed", false);
    return std::nullopt;
}

/// Fills in what the description leaves out.
Trouble complete(JSONObject& object, std::string_view type) {
    setUnlessGiven(object, "roundness", nullptr);
    if (type == "text") return completeText(object);
    if (holds(strokeTypes, type)) return completeStroke(object, type);
    if (type == "frame") setUnlessGiven(object, "name", nullptr);
    return completeBox(object, {defaultShapeWidth, defaultShapeHeight});
}

CanvasElement labelOf(CanvasElement& shape, const std::string& text) {
    const auto size = CanvasElementDraft::sizeOfText(text, defaultFontSize);
    CanvasElement label;
    label.id = shape.id + "-label";
    label.type = "text";
    label.x = shape.x + (shape.width - size.width) / 2;
    label.y = shape.y + (shape.height - size.height) / 2;
    label.width = size.width;
    label.height = size.height;
    label.angle = shape.angle;
    label.strokeColor = shape.strokeColor;
    label.text = text;
    label.frameID = shape.frameID;
    label.groupIDs = shape.groupIDs;
    label.extra =
        JSONObject{{"autoResize", true},          {"containerId", shape.id},  {"fontFamily", 5},
                   {"fontSize", defaultFontSize}, {"lineHeight", lineHeight}, {"originalText", text},
                   {"roundness", nullptr},        {"textAlign", "center"},    {"verticalAlign", "middle"}};
    shape.boundElements.push_back({label.id, "text"});
    return label;
}

std::int64_t seedOf(const std::string& id) {
    return static_cast<std::int64_t>(FNV1a::hash64("seed:" + id) % 2147483647);
}

}  // namespace

Size CanvasElementDraft::sizeOfText(std::string_view text, double fontSize) {
    std::size_t longest = 0;
    double lines = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const auto end = std::min(text.find('\n', start), text.size());
        longest = std::max(longest, characterCount(text.substr(start, end - start)));
        ++lines;
        start = end + 1;
    }
    return {std::ceil(static_cast<double>(longest) * fontSize * characterWidth),
            lines * fontSize * lineHeight};
}

Result<std::vector<CanvasElement>, std::string> CanvasElementDraft::elements(const JSONValue& from,
                                                                             const Place& place) {
    const auto wrong = [&](std::string_view what) {
        return failure(fmt::format("elements[{}] is not usable: {}. Nothing was drawn.", place.index, what));
    };
    if (from.objectValue() == nullptr)
        return wrong("every entry must be an object that describes one element");
    auto object = *from.objectValue();

    const auto* type = object.find("type");
    const auto word =
        type != nullptr && type->stringValue() != nullptr ? *type->stringValue() : std::string();
    if (!holds(drawableTypes, word))
        return wrong(fmt::format("type must be one of {}", fmt::join(drawableTypes, ", ")));
    if (auto trouble = sift(object, word)) return wrong(*trouble);
    for (const auto* key : {"x", "y"}) {
        if (!object.contains(key)) return wrong(fmt::format("{} must be a number", key));
    }
    setUnlessGiven(object, "id", place.freshID);
    const auto& id = *object.find("id")->stringValue();
    if (isBlank(id) || hasMoreCharactersThan(id, idCharacterLimit))
        return wrong(fmt::format("id must be a text of 1 to {} characters; leave it out for one of ours",
                                 idCharacterLimit));
    std::string label;
    if (const auto* words = object.find("label"); words != nullptr) {
        if (!isBlank(*words->stringValue())) label = *words->stringValue();
        object.erase("label");
    }
    if (auto trouble = complete(object, word)) return wrong(*trouble);

    auto element = decodeJSONValue<CanvasElement>(JSONValue(std::move(object)));
    if (!element) return wrong(element.error().message());
    if (element->seed == 0) element->seed = seedOf(element->id);
    std::vector<CanvasElement> made;
    made.push_back(*std::move(element));
    if (!label.empty()) {
        auto text = labelOf(made.front(), label);
        text.seed = seedOf(text.id);
        made.push_back(std::move(text));
    }
    return made;
}

}  // namespace tarvo
