#include "Canvas/CanvasDocument.hpp"

#include <utility>

#include "Platform/Result.hpp"
#include "Text/Folding.hpp"
#include "Text/Graphemes.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

template <class Predicate>
std::vector<const CanvasElement*> liveElementsThat(const CanvasElementList& elements, Predicate fits) {
    std::vector<const CanvasElement*> found;
    for (const auto& element : elements) {
        if (!element.isDeleted && fits(element)) found.push_back(&element);
    }
    return found;
}

/// The longest front part within both limits that ends between two characters.
std::string_view shortened(std::string_view label) {
    const auto characters = prefixOfCharacters(label, CanvasSummary::labelCharacterLimit);
    if (characters.size() <= CanvasSummary::labelByteLimit) return characters;
    std::size_t length = 0;
    while (true) {
        const auto next = prefixOfCharacters(characters.substr(length), 1).size();
        if (length + next > CanvasSummary::labelByteLimit) return characters.substr(0, length);
        length += next;
    }
}

}  // namespace

std::string CanvasDocumentError::message() const {
    return std::visit(overloaded{[](const NotAnExcalidrawFile& other) {
                                     return "not an Excalidraw file: its type is \"" + other.found + "\"";
                                 },
                                 [](const JSONDecodeError& error) { return error.message(); }},
                      reason);
}

Result<CanvasDocument, CanvasDocumentError> CanvasDocument::decode(std::string_view from) {
    CanvasDocument read;
    read.type.clear();
    JSONReader reader(withoutByteOrderMark(from), {.maxDepth = maxDepth});
    JSONDecoder<JSONReader> decoder(reader);
    if (!readJSON(decoder, read)) return failure(CanvasDocumentError{std::move(decoder).error()});
    if (!reader.finish()) return failure(CanvasDocumentError{JSONDecodeError{"", reader.message()}});
    if (read.type != fileType)
        return failure(CanvasDocumentError{CanvasDocumentError::NotAnExcalidrawFile{std::move(read.type)}});
    return read;
}

std::optional<std::string> CanvasDocument::encoded() const {
    return tryEncodeJSON(*this, JSONStyle{.escapedSlashes = true});
}

std::vector<const CanvasElement*> CanvasDocument::liveElements() const {
    return liveElementsThat(elements, [](const CanvasElement&) { return true; });
}

const CanvasElement* CanvasDocument::element(std::string_view id) const {
    const auto position = elements.find(id);
    return position ? &elements[*position] : nullptr;
}

std::optional<CanvasRect> CanvasDocument::contentBounds() const {
    std::optional<CanvasRect> bounds;
    for (const auto* live : liveElements()) bounds = bounds ? bounds->united(live->bounds()) : live->bounds();
    return bounds;
}

std::vector<const CanvasElement*> CanvasDocument::elementsIn(const CanvasRect& rect) const {
    return liveElementsThat(elements,
                            [&](const CanvasElement& live) { return live.bounds().intersects(rect); });
}

std::vector<const CanvasElement*> CanvasDocument::elementsMatching(const Query& query) const {
    const auto wanted = query.labelContains ? foldedCaseAndDiacritics(*query.labelContains) : std::string();
    return liveElementsThat(elements, [&](const CanvasElement& live) {
        if (query.ofType && live.type != *query.ofType) return false;
        if (query.inFrame && live.frameID != query.inFrame) return false;
        if (query.lockedOnly && !live.locked) return false;
        return !query.labelContains ||
               (live.text && foldedCaseAndDiacritics(*live.text).find(wanted) != std::string::npos);
    });
}

CanvasSummary CanvasDocument::summary(std::size_t labelLimit) const {
    CanvasSummary summary;
    for (const auto& element : elements) {
        if (element.isDeleted) {
            ++summary.deletedCount;
            continue;
        }
        ++summary.elementCount;
        ++summary.countsByType[element.type];
        if (!element.text || isBlank(*element.text)) continue;
        if (summary.labels.size() == labelLimit) {
            summary.truncatedLabels = true;
            continue;
        }
        const auto label = shortened(*element.text);
        summary.shortenedLabels = summary.shortenedLabels || label.size() < element.text->size();
        summary.labels.emplace_back(label);
    }
    summary.bounds = contentBounds();
    return summary;
}

}  // namespace tarvo
