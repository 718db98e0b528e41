#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/CanvasRect.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/PersistentTable.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// The other end of a binding: an arrow at a shape, a label in its container.
struct CanvasBoundElement {
    std::string id;
    std::string type;

    bool operator==(const CanvasBoundElement&) const = default;
};

/// One element of an Excalidraw scene. What is not known here by name is kept as it came.
struct CanvasElement {
    std::string id;
    std::string type;
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double angle = 0;
    std::string strokeColor = "#1e1e1e";
    std::string backgroundColor = "transparent";
    std::string fillStyle = "solid";
    double strokeWidth = 2;
    std::string strokeStyle = "solid";
    double roughness = 1;
    double opacity = 100;
    std::vector<std::string> groupIDs;
    std::optional<std::string> frameID;
    std::optional<std::string> link;
    bool isDeleted = false;
    bool locked = false;
    std::int64_t seed = 0;
    std::int64_t version = 0;
    std::int64_t versionNonce = 0;
    /// When it was last changed.
    Milliseconds updated;
    std::vector<CanvasBoundElement> boundElements;
    std::optional<std::string> text;
    JSONObject extra;

    /// The element as JSON, the unknown members among the known ones.
    [[nodiscard]] JSONObject jsonObject() const;
    /// The upright box of position and size; neither the angle nor the points of a line count.
    [[nodiscard]] CanvasRect bounds() const;
    /// Whether other elements can lie in it.
    [[nodiscard]] bool isFrame() const { return type == "frame" || type == "magicframe"; }

    bool operator==(const CanvasElement&) const = default;
};

/// Reads what any version of the format may have written: a known member of another kind counts as missing,
/// and only an element without an identity fails.
struct CanvasElementForm {
    bool read(JSONDecoder<JSONReader>& from, CanvasElement& element) const;
    bool read(JSONDecoder<JSONValueReader>& from, CanvasElement& element) const;
    void write(JSONWriter& to, const CanvasElement& element) const;
    void write(JSONValueBuilder& to, const CanvasElement& element) const;
};

template <>
inline constexpr auto wire<CanvasBoundElement> = record(required("id", &CanvasBoundElement::id),
                                                        required("type", &CanvasBoundElement::type));
template <>
inline constexpr auto wire<CanvasElement> = CanvasElementForm{};

/// Elements are found by their id.
struct CanvasElementKey {
    static const std::string& key(const CanvasElement& element) { return element.id; }
    static std::uint64_t hash(std::string_view id) { return std::hash<std::string_view>{}(id); }
};
/// Elements back to front, deleted ones included.
using CanvasElementList = PersistentTable<CanvasElement, CanvasElementKey>;

}  // namespace tarvo
