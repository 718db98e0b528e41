#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Canvas/CanvasElement.hpp"
#include "Canvas/CanvasRect.hpp"
#include "Canvas/CanvasSummary.hpp"
#include "JSON/JSONCodec.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Why a text is no scene.
struct CanvasDocumentError {
    struct NotAnExcalidrawFile {
        /// The `type` that the document claims; empty when it claims none.
        std::string found;
        bool operator==(const NotAnExcalidrawFile&) const = default;
    };

    std::variant<NotAnExcalidrawFile, JSONDecodeError> reason;

    [[nodiscard]] std::string message() const;
    bool operator==(const CanvasDocumentError&) const = default;
};

/// A drawing in the public Excalidraw file format (schema version 2).
struct CanvasDocument {
    static constexpr std::string_view fileType = "excalidraw";
    /// Scenes that nest deeper are refused. An element lies deeper in an event than in a scene, and deeper
    /// still in a snapshot, and what was let in must be readable there.
    static constexpr std::size_t maxDepth = JSONLimits().maxDepth / 2;
    static constexpr std::int64_t schemaVersion = 2;
    static constexpr std::string_view applicationURL = "https://tarvo.app";

    std::string type{fileType};
    std::int64_t version = schemaVersion;
    std::string source{applicationURL};
    /// Back to front, deleted ones included.
    CanvasElementList elements;
    JSONValue appState = JSONObject{};
    JSONValue files = JSONObject{};
    /// Members that the format has gained since.
    JSONObject extra;

    static Result<CanvasDocument, CanvasDocumentError> decode(std::string_view from);
    /// The document as one line of JSON; nothing when it holds a number that is not finite.
    [[nodiscard]] std::optional<std::string> encoded() const;

    [[nodiscard]] std::vector<const CanvasElement*> liveElements() const;
    /// The first element of that id, deleted or not; a null pointer when there is none.
    [[nodiscard]] const CanvasElement* element(std::string_view id) const;
    /// Around the live elements; nothing when there are none.
    [[nodiscard]] std::optional<CanvasRect> contentBounds() const;

    /// The live elements whose box meets the rectangle.
    [[nodiscard]] std::vector<const CanvasElement*> elementsIn(const CanvasRect& rect) const;

    /// What an element must be to be found; what is absent is not asked for.
    struct Query {
        std::optional<std::string> ofType;
        /// The id of the frame that holds it.
        std::optional<std::string> inFrame;
        /// A part of its text, in any case and with any diacritics.
        std::optional<std::string> labelContains;
        bool lockedOnly = false;
    };
    /// The live elements that meet all of the query.
    [[nodiscard]] std::vector<const CanvasElement*> elementsMatching(const Query& query) const;

    [[nodiscard]] CanvasSummary summary(std::size_t labelLimit) const;

    bool operator==(const CanvasDocument&) const = default;
};

template <>
inline constexpr auto wire<CanvasDocument> = record(rest(&CanvasDocument::extra),
                                                    defaulted("type", &CanvasDocument::type),
                                                    defaulted("version", &CanvasDocument::version),
                                                    defaulted("source", &CanvasDocument::source),
                                                    defaulted("elements", &CanvasDocument::elements),
                                                    defaulted("appState", &CanvasDocument::appState),
                                                    defaulted("files", &CanvasDocument::files));

}  // namespace tarvo
