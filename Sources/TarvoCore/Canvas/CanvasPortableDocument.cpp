#include "Canvas/CanvasPortableDocument.hpp"

#include <cerrno>
#include <utility>

#include "Canvas/CanvasFileStore.hpp"
#include "Canvas/CanvasRecord.hpp"
#include "Platform/Files.hpp"

namespace tarvo {

std::optional<CanvasDocument> CanvasPortableDocument::present(const std::filesystem::path& at) {
    const auto text = readFile(at, CanvasFileStore::maxSceneBytes);
    if (!text) {
        if (text.error().code != ENOENT) return std::nullopt;
        CanvasDocument fresh;
        fresh.appState = JSONObject{{"viewBackgroundColor", CanvasRecord::defaultBackgroundColor}};
        return fresh;
    }
    auto document = CanvasDocument::decode(*text);
    if (!document) return std::nullopt;
    return *std::move(document);
}

CanvasDerivationOutcome CanvasPortableDocument::write(const CanvasElementList& elements,
                                                      const std::filesystem::path& to) {
    auto document = present(to);
    if (!document) return {CanvasRepairTask::PortableDocumentUnreadable{to.string()}};
    document->elements = elements;
    const auto text = document->encoded();
    // A file that is too large to be read back would only be in the way of the next.
    if (!text || text->size() > CanvasFileStore::maxSceneBytes || !writeFileAtomically(to, *text))
        return {CanvasRepairTask::PortableDocumentWriteFailed{to.string()}};
    return {CanvasDerivationOutcome::Wrote{elements.size(), text->size()}};
}

}  // namespace tarvo
