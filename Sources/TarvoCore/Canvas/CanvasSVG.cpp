#include "Canvas/CanvasSVG.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "Canvas/CanvasTextBox.hpp"
#include "Platform/ASCII.hpp"
#include "Text/XMLText.hpp"

namespace tarvo {
namespace {

constexpr std::string_view ink = "#1e1e1e";
constexpr std::string_view nothing = "none";
constexpr double margin = 16;

struct Point {
    double x = 0;
    double y = 0;
};

/// Two digits behind the point are finer than any screen.
std::string number(double value) {
    constexpr double hundredthsAreExact = 1e13;
    if (std::abs(value) < hundredthsAreExact) value = std::round(value * 100) / 100;
    if (value == 0) value = 0;  // without its sign
    std::array<char, 32> digits;
    const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
    return {digits.data(), end};
}

std::string attribute(std::string_view name, std::string_view value) {
    return " " + std::string(name) + "=\"" + std::string(value) + "\"";
}
std::string attribute(std::string_view name, double value) {
    return attribute(name, number(value));
}

/// A colour that is a name or a number; whatever else stands there could be a reference.
std::string_view colour(std::string_view given, std::string_view otherwise) {
    constexpr std::size_t longestName = 32;
    if (given == "transparent") return nothing;
    if (given.starts_with('#')) {
        const auto digits = given.substr(1);
        const bool hasFormLength =
            digits.size() == 3 || digits.size() == 4 || digits.size() == 6 || digits.size() == 8;
        return hasFormLength && std::all_of(digits.begin(), digits.end(), isHexDigit) ? given : otherwise;
    }
    const bool isName =
        !given.empty() && given.size() <= longestName && std::all_of(given.begin(), given.end(), isLetter);
    return isName ? given : otherwise;
}

const JSONValue* member(const CanvasElement& element, std::string_view key) {
    const auto* found = element.extra.find(key);
    return found != nullptr && !found->isNull() ? found : nullptr;
}

std::string_view textMember(const CanvasElement& element, std::string_view key, std::string_view otherwise) {
    const auto* found = member(element, key);
    const auto* held = found != nullptr ? found->stringValue() : nullptr;
    return held != nullptr ? std::string_view(*held) : otherwise;
}

bool isDrawnByPoints(const CanvasElement& element) {
    return element.type == "line" || element.type == "arrow" || element.type == "freedraw";
}

/// On the canvas; a line without points goes across its box.
std::vector<Point> pointsOf(const CanvasElement& element) {
    std::vector<Point> points;
    const auto* listed = member(element, "points");
    if (const auto* list = listed != nullptr ? listed->arrayValue() : nullptr) {
        points.reserve(list->size());
        for (const auto& one : *list) {
            const auto* pair = one.arrayValue();
            if (pair == nullptr || pair->size() < 2) continue;
            const auto x = (*pair)[0].doubleValue();
            const auto y = (*pair)[1].doubleValue();
            if (x && y && std::isfinite(*x) && std::isfinite(*y))
                points.push_back({element.x + *x, element.y + *y});
        }
    }
    if (points.empty()) {
        points.push_back({element.x, element.y});
        points.push_back({element.x + element.width, element.y + element.height});
    }
    return points;
}

/// The box around what is seen, but for the turn by its angle.
CanvasRect uprightBox(const CanvasElement& element) {
    if (element.type == "text") return CanvasTextBox::boundsOf(element);
    if (!isDrawnByPoints(element)) return element.bounds();
    const auto points = pointsOf(element);
    CanvasRect box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (const auto& [x, y] : points) box = box.united({x, y, x, y});
    return box;
}

Point centre(const CanvasRect& box) {
    return {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
}

CanvasRect drawnBox(const CanvasElement& element) {
    const auto box = uprightBox(element);
    if (element.angle == 0) return box;
    const auto middle = centre(box);
    const double halfWidth = (box.maxX - box.minX) / 2;
    const double halfHeight = (box.maxY - box.minY) / 2;
    const double cosine = std::abs(std::cos(element.angle));
    const double sine = std::abs(std::sin(element.angle));
    const double across = halfWidth * cosine + halfHeight * sine;
    const double down = halfWidth * sine + halfHeight * cosine;
    return {middle.x - across, middle.y - down, middle.x + across, middle.y + down};
}

/// Farther out no renderer tells two points apart.
bool isDrawable(const CanvasRect& box) {
    constexpr double farthest = 1e9;
    return box.minX > -farthest && box.minY > -farthest && box.maxX < farthest && box.maxY < farthest;
}

/// Draws one element as a group of its own.
class Drawing {
  public:
    explicit Drawing(const CanvasElement& element) : element_(element), box_(uprightBox(element)) {}

    std::string group() && {
        out_ = "<g" + attribute("data-id", xmlEscaped(element_.id));
        if (element_.opacity < 100) out_ += attribute("opacity", std::max(element_.opacity, 0.0) / 100);
        if (element_.angle != 0) {
            const auto middle = centre(box_);
            out_ += attribute("transform", "rotate(" + number(element_.angle * 180 / std::numbers::pi) + " " +
                                               number(middle.x) + " " + number(middle.y) + ")");
        }
        out_ += ">";
        draw();
        return std::move(out_) + "</g>\n";
    }

  private:
    void draw() {
        const auto& type = element_.type;
        if (type == "ellipse") {
            drawEllipse();
        } else if (type == "diamond") {
            drawDiamond();
        } else if (type == "text") {
            drawText();
        } else if (isDrawnByPoints(element_)) {
            drawLine();
        } else if (element_.isFrame()) {
            drawFrame();
        } else if (type == "rectangle") {
            drawRectangle(style(fill()));
        } else {
            drawPlaceholder();
        }
    }

    [[nodiscard]] double width() const { return box_.maxX - box_.minX; }
    [[nodiscard]] double height() const { return box_.maxY - box_.minY; }
    [[nodiscard]] std::string_view stroke() const { return colour(element_.strokeColor, ink); }
    [[nodiscard]] std::string_view fill() const { return colour(element_.backgroundColor, nothing); }

    [[nodiscard]] std::string style(std::string_view filledWith) const {
        const double thickness = std::max(element_.strokeWidth, 0.0);
        auto attributes = attribute("fill", filledWith) + attribute("stroke", stroke()) +
                          attribute("stroke-width", thickness);
        if (element_.strokeStyle == "dashed")
            attributes += attribute("stroke-dasharray", "8 " + number(8 + thickness));
        if (element_.strokeStyle == "dotted")
            attributes += attribute("stroke-dasharray", "1.5 " + number(6 + thickness));
        return attributes;
    }

    void drawRectangle(const std::string& styled) {
        constexpr double widestCorner = 32;
        out_ += "<rect" + attribute("x", box_.minX) + attribute("y", box_.minY) +
                attribute("width", width()) + attribute("height", height());
        if (member(element_, "roundness") != nullptr)
            out_ += attribute("rx", std::min(std::min(width(), height()) / 4, widestCorner));
        out_ += styled + "/>";
    }
    void drawEllipse() {
        const auto middle = centre(box_);
        out_ += "<ellipse" + attribute("cx", middle.x) + attribute("cy", middle.y) +
                attribute("rx", width() / 2) + attribute("ry", height() / 2) + style(fill()) + "/>";
    }
    void drawDiamond() {
        const auto middle = centre(box_);
        out_ += "<polygon" +
                attribute("points", list({{middle.x, box_.minY},
                                          {box_.maxX, middle.y},
                                          {middle.x, box_.maxY},
                                          {box_.minX, middle.y}})) +
                style(fill()) + "/>";
    }

    void drawLine() {
        const auto points = pointsOf(element_);
        const auto& first = points.front();
        const auto& last = points.back();
        const bool isClosed = points.size() > 2 && first.x == last.x && first.y == last.y;
        out_ += "<polyline" + attribute("points", list(points)) + style(isClosed ? fill() : nothing) +
                attribute("stroke-linecap", "round") + attribute("stroke-linejoin", "round") + "/>";
        if (element_.type == "freedraw" || points.size() < 2) return;
        const bool isArrow = element_.type == "arrow";
        drawHead(textMember(element_, "startArrowhead", ""), points[1], first);
        const bool isToldOfEnd = element_.extra.contains("endArrowhead");
        drawHead(textMember(element_, "endArrowhead", isArrow && !isToldOfEnd ? "arrow" : ""),
                 points[points.size() - 2], last);
    }
    void drawHead(std::string_view form, Point behind, Point tip) {
        constexpr double longest = 20;
        constexpr double halfAngle = std::numbers::pi / 9;
        const double reach = std::hypot(tip.x - behind.x, tip.y - behind.y);
        if (form.empty() || reach == 0 || !std::isfinite(reach)) return;
        const double length = std::min(longest, reach / 2);
        const double direction = std::atan2(behind.y - tip.y, behind.x - tip.x);
        const auto away = [&](double angle, double by) {
            return Point{tip.x + by * std::cos(direction + angle), tip.y + by * std::sin(direction + angle)};
        };
        if (form.starts_with("dot") || form.starts_with("circle")) {
            out_ += "<circle" + attribute("cx", tip.x) + attribute("cy", tip.y) + attribute("r", length / 4) +
                    attribute("fill", stroke()) + "/>";
            return;
        }
        const bool isBar = form == "bar";
        const auto left = isBar ? away(std::numbers::pi / 2, length / 2) : away(halfAngle, length);
        const auto right = isBar ? away(-std::numbers::pi / 2, length / 2) : away(-halfAngle, length);
        const bool isSolid = form.starts_with("triangle");
        out_ += (isSolid ? "<polygon" : "<polyline") + attribute("points", list({left, tip, right})) +
                attribute("fill", isSolid ? stroke() : nothing) + attribute("stroke", stroke()) +
                attribute("stroke-width", std::max(element_.strokeWidth, 0.0)) + "/>";
    }

    void drawText() {
        const auto text = CanvasTextBox::of(element_);
        const auto alignment = textMember(element_, "textAlign", "left");
        const bool isRight = alignment == "right";
        const bool isCentred = alignment == "center";
        const double x = isRight ? box_.maxX : isCentred ? centre(box_).x : box_.minX;
        // Letters stand on a line about a fifth of their height above the lower edge of theirs.
        const double firstLine = box_.minY + (text.lineAdvance - text.fontSize) / 2 + text.fontSize * 0.8;
        out_ += "<text" + attribute("font-family", fontFamily()) + attribute("font-size", text.fontSize) +
                attribute("fill", stroke()) +
                attribute("text-anchor", isRight     ? "end"
                                         : isCentred ? "middle"
                                                     : "start") +
                attribute("xml:space", "preserve") + ">";
        for (std::size_t i = 0; i < text.lines.size(); ++i) {
            out_ += "<tspan" + attribute("x", x) +
                    attribute("y", firstLine + static_cast<double>(i) * text.lineAdvance) + ">" +
                    xmlEscaped(text.lines[i]) + "</tspan>";
        }
        out_ += "</text>";
    }
    [[nodiscard]] std::string_view fontFamily() const {
        const auto* given = member(element_, "fontFamily");
        const auto family = given != nullptr ? given->doubleValue().value_or(0) : 0;
        constexpr double monospaced = 3;
        constexpr double comicShanns = 8;
        return family == monospaced || family == comicShanns ? "monospace" : "sans-serif";
    }

    void drawFrame() {
        constexpr std::string_view frameColour = "#bbb";
        drawRectangle(attribute("fill", nothing) + attribute("stroke", frameColour));
        drawLabel(textMember(element_, "name", "Frame"), {box_.minX, box_.minY - 6});
    }
    /// For what has no shape here: an image, an embedded page, whatever the format has gained since.
    void drawPlaceholder() {
        drawRectangle(attribute("fill", "#eee") + attribute("stroke", "#999") +
                      attribute("stroke-dasharray", "4 4"));
        drawLabel(element_.type, {box_.minX + 6, box_.minY + 18});
    }
    void drawLabel(std::string_view label, Point at) {
        out_ += "<text" + attribute("x", at.x) + attribute("y", at.y) +
                attribute("font-family", "sans-serif") + attribute("font-size", "14") +
                attribute("fill", "#777") + ">" + xmlEscaped(label) + "</text>";
    }

    static std::string list(const std::vector<Point>& points) {
        std::string text;
        for (const auto& [x, y] : points) {
            if (!text.empty()) text += ' ';
            text += number(x) + "," + number(y);
        }
        return text;
    }

    const CanvasElement& element_;
    CanvasRect box_;
    std::string out_;
};

/// Where the drawing begins and how large it is; of an empty one, something to look at.
CanvasRect viewOf(const std::vector<const CanvasElement*>& shown, const CanvasSVG::Options& options) {
    if (options.region) return *options.region;
    std::optional<CanvasRect> all;
    for (const auto* element : shown) all = all ? all->united(drawnBox(*element)) : drawnBox(*element);
    const auto box = all.value_or(CanvasRect{});
    return {box.minX - margin, box.minY - margin, box.maxX + margin, box.maxY + margin};
}

std::string openingTag(const CanvasRect& view, const CanvasDocument& scene) {
    const auto* background = scene.appState["viewBackgroundColor"];
    const auto* given = background != nullptr ? background->stringValue() : nullptr;
    const auto place = attribute("width", view.maxX - view.minX) + attribute("height", view.maxY - view.minY);
    return "<svg xmlns=\"http://www.w3.org/2000/svg\"" + place +
           attribute("viewBox", number(view.minX) + " " + number(view.minY) + " " +
                                    number(view.maxX - view.minX) + " " + number(view.maxY - view.minY)) +
           ">\n<rect" + attribute("x", view.minX) + attribute("y", view.minY) + place +
           attribute("fill", colour(given != nullptr ? *given : "", "white")) + "/>\n";
}

}  // namespace

std::string CanvasSVG::text(const CanvasDocument& scene, const Options& options) {
    constexpr std::string_view end = "</svg>\n";
    constexpr std::size_t commentBytes = 100;
    std::vector<const CanvasElement*> shown;
    std::size_t leftOut = 0;
    for (const auto* element : scene.liveElements()) {
        const auto box = drawnBox(*element);
        if (!isDrawable(box)) {
            ++leftOut;
        } else if (!options.region || box.intersects(*options.region)) {
            shown.push_back(element);
        }
    }
    auto out = openingTag(viewOf(shown, options), scene);
    const auto limit = std::max(options.byteLimit, minByteLimit) - end.size() - commentBytes;
    for (const auto* element : shown) {
        const auto group = Drawing(*element).group();
        if (out.size() + group.size() > limit) {
            ++leftOut;
        } else {
            out += group;
        }
    }
    if (leftOut > 0) {
        out += "<!-- " + std::to_string(leftOut) + (leftOut == 1 ? " element" : " elements") +
               " left out: too large for this picture -->\n";
    }
    return out += end;
}

}  // namespace tarvo
