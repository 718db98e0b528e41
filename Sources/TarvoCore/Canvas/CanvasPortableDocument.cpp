#include "Canvas/CanvasPortableDocument.hpp"

#include <cerrno>
#include <utility>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasRecord.hpp"
#include "Platform/Files.hpp"

namespace tarvo {

namespace {

struct PresentScene {
    CanvasDocument document;
    /// Of the file; absent when there is none.
    std::optional<std::string> bytes;
};

std::optional<PresentScene> presentScene(const std::filesystem::path& at) {
    auto text = readFile(at, CanvasFileStore::maxSceneBytes);
    if (!text) {
        if (text.error().code != ENOENT) return std::nullopt;
        PresentScene fresh;
        fresh.document.appState = JSONObject{{"viewBackgroundColor", CanvasRecord::defaultBackgroundColor}};
        return fresh;
    }
    auto document = CanvasDocument::decode(*text);
    if (!document) return std::nullopt;
    return PresentScene{*std::move(document), *std::move(text)};
}

}  // namespace

std::optional<CanvasDocument> CanvasPortableDocument::present(const std::filesystem::path& at) {
    auto scene = presentScene(at);
    return scene ? std::optional(std::move(scene->document)) : std::nullopt;
}

CanvasDerivationOutcome CanvasPortableDocument::write(const CanvasElementList& elements,
                                                      const std::filesystem::path& to,
                                                      const Objection& objection) {
    auto scene = presentScene(to);
    if (!scene) return {CanvasRepairTask::PortableDocumentUnreadable{to.string()}};
    auto& document = scene->document;
    // A file that shows all of it already keeps its time stamp.
    if (scene->bytes && document.elements == elements)
        return {CanvasDerivationOutcome::Wrote{elements.size(), scene->bytes->size()}};
    if (scene->bytes) {
        if (auto trouble = objection(document, *scene->bytes)) return {*std::move(trouble)};
    }
    document.elements = elements;
    const auto text = document.encoded();
    // A file that is too large to be read back would only be in the way of the next.
    if (!text || text->size() > CanvasFileStore::maxSceneBytes || !writeFileAtomically(to, *text))
        return {CanvasRepairTask::PortableDocumentWriteFailed{to.string()}};
    return {CanvasDerivationOutcome::Wrote{elements.size(), text->size()}};
}

}  // namespace tarvo
