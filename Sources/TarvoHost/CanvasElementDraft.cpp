#include "TarvoHost/CanvasElementDraft.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "Platform/FNV1a.hpp"
#include "Platform/UUID.hpp"
#include "Text/Graphemes.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

constexpr std::array<std::string_view, 8> drawableTypes{"rectangle", "ellipse", "diamond",  "text",
                                                        "line",      "arrow",   "freedraw", "frame"};
constexpr std::array<std::string_view, 3> shapeTypes{"rectangle", "ellipse", "diamond"};
constexpr double defaultFontSize = 20;
constexpr double lineHeight = 1.25;
/// The width of an average character of the default font, in font sizes.
constexpr double characterWidth = 0.55;
constexpr double defaultShapeWidth = 160;
constexpr double defaultShapeHeight = 80;

struct Size {
    double width;
    double height;
};

Size sizeOfText(std::string_view text, double fontSize) {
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

double number(const JSONObject& object, std::string_view key, double otherwise) {
    const auto* value = object.find(key);
    return value != nullptr ? value->doubleValue().value_or(otherwise) : otherwise;
}

void setUnlessGiven(JSONObject& object, std::string_view key, JSONValue value) {
    if (!object.contains(key)) object.set(key, std::move(value));
}

void completeText(JSONObject& object, const std::string& text) {
    const auto fontSize = number(object, "fontSize", defaultFontSize);
    const auto size = sizeOfText(text, fontSize);
    setUnlessGiven(object, "width", size.width);
    setUnlessGiven(object, "height", size.height);
    setUnlessGiven(object, "fontSize", fontSize);
    setUnlessGiven(object, "fontFamily", 5);
    setUnlessGiven(object, "textAlign", "left");
    setUnlessGiven(object, "verticalAlign", "top");
    setUnlessGiven(object, "containerId", nullptr);
    setUnlessGiven(object, "originalText", text);
    setUnlessGiven(object, "lineHeight", lineHeight);
    setUnlessGiven(object, "autoResize", true);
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

/// What is wrong with the points, if anything is.
std::optional<std::string> completeLine(JSONObject& object, std::string_view type) {
    if (!object.contains("points")) {
        const auto width = number(object, "width", defaultShapeWidth);
        const auto height = number(object, "height", 0);
        object.set("points", JSONArray{JSONArray{0, 0}, JSONArray{width, height}});
    }
    const auto* points = object.find("points")->arrayValue();
    if (points == nullptr || points->size() < 2) return "points must be a list of at least two [x, y] pairs";
    Size least{0, 0};
    Size most{0, 0};
    for (const auto& entry : *points) {
        const auto point = pointOf(entry);
        if (!point)
            return "every entry of points must be a pair [x, y] of numbers, measured from the element's x "
                   "and y";
        least = {std::min(least.width, point->width), std::min(least.height, point->height)};
        most = {std::max(most.width, point->width), std::max(most.height, point->height)};
    }
    object.set("width", most.width - least.width);
    object.set("height", most.height - least.height);
    setUnlessGiven(object, "lastCommittedPoint", nullptr);
    setUnlessGiven(object, "startBinding", nullptr);
    setUnlessGiven(object, "endBinding", nullptr);
    setUnlessGiven(object, "startArrowhead", nullptr);
    setUnlessGiven(object, "endArrowhead", type == "arrow" ? JSONValue("arrow") : JSONValue());
    return std::nullopt;
}

CanvasElement labelOf(CanvasElement& shape, const std::string& text) {
    const auto size = sizeOfText(text, defaultFontSize);
    CanvasElement label;
    label.id = shape.id + "-label";
    label.type = "text";
    label.x = shape.x + (shape.width - size.width) / 2;
    label.y = shape.y + (shape.height - size.height) / 2;
    label.width = size.width;
    label.height = size.height;
    label.strokeColor = shape.strokeColor;
    label.text = text;
    label.frameID = shape.frameID;
    label.groupIDs = shape.groupIDs;
    label.extra =
        JSONObject{{"autoResize", true},          {"containerId", shape.id},  {"fontFamily", 5},
                   {"fontSize", defaultFontSize}, {"lineHeight", lineHeight}, {"originalText", text},
                   {"textAlign", "center"},       {"verticalAlign", "middle"}};
    shape.boundElements.push_back({label.id, "text"});
    return label;
}

std::int64_t seedOf(const std::string& id) {
    return static_cast<std::int64_t>(FNV1a::hash64("seed:" + id) % 2147483647);
}

template <std::size_t N>
bool isOneOf(const std::array<std::string_view, N>& words, std::string_view word) {
    return std::find(words.begin(), words.end(), word) != words.end();
}

}  // namespace

Result<std::vector<CanvasElement>, std::string> CanvasElementDraft::elements(const JSONValue& from,
                                                                             std::size_t place) {
    const auto wrong = [&](std::string_view what) {
        return failure(fmt::format("elements[{}] is not usable: {}. Nothing was drawn.", place, what));
    };
    if (from.objectValue() == nullptr)
        return wrong("every entry must be an object that describes one element");
    auto object = *from.objectValue();

    const auto* type = object.find("type");
    const auto word =
        type != nullptr && type->stringValue() != nullptr ? *type->stringValue() : std::string();
    if (!isOneOf(drawableTypes, word))
        return wrong(fmt::format("type must be one of {}", fmt::join(drawableTypes, ", ")));

    setUnlessGiven(object, "id", UUID::random().lowerCaseText());
    const auto* id = object.find("id")->stringValue();
    if (id == nullptr || isBlank(*id) || hasMoreCharactersThan(*id, idCharacterLimit))
        return wrong(fmt::format("id must be a text of 1 to {} characters; leave it out for one of ours",
                                 idCharacterLimit));
    for (const auto* key : {"x", "y"}) {
        const auto* coordinate = object.find(key);
        if (coordinate == nullptr || !coordinate->doubleValue())
            return wrong(fmt::format("{} must be a number", key));
    }

    const auto* given = object.find("text");
    if (word == "text") {
        if (given == nullptr || given->stringValue() == nullptr || isBlank(*given->stringValue()))
            return wrong("a text element needs its text");
        completeText(object, *given->stringValue());
    } else if (given != nullptr) {
        return wrong("only text elements have text; give a shape its words as label");
    }
    if (word == "line" || word == "arrow" || word == "freedraw") {
        if (auto reason = completeLine(object, word)) return wrong(*reason);
    } else {
        setUnlessGiven(object, "width", defaultShapeWidth);
        setUnlessGiven(object, "height", defaultShapeHeight);
    }

    std::optional<std::string> label;
    if (const auto* value = object.find("label"); value != nullptr) {
        if (value->stringValue() == nullptr || !isOneOf(shapeTypes, word))
            return wrong("label is a text for a rectangle, ellipse or diamond");
        if (!isBlank(*value->stringValue())) label = *value->stringValue();
        object.erase("label");
    }
    object.erase("isDeleted");

    auto element = decodeJSONValue<CanvasElement>(JSONValue(std::move(object)));
    if (!element) return wrong(element.error().message());
    if (element->seed == 0) element->seed = seedOf(element->id);
    std::vector<CanvasElement> made;
    made.push_back(*std::move(element));
    if (label) {
        auto text = labelOf(made.front(), *label);
        text.seed = seedOf(text.id);
        made.push_back(std::move(text));
    }
    return made;
}

}  // namespace tarvo
