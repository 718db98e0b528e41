#include "TarvoHost/BitPageStore.hpp"

#include <memory>
#include <utility>

namespace tarvo {
namespace {

constexpr std::string_view trashName = ".trash";
constexpr std::size_t maxRecordBytes = 1 << 20;

}  // namespace

std::filesystem::path BitPageStore::file(const BitPage& page, std::string_view suffix) const {
    return root_ / page.workspaceID.text() / (page.id.text() + std::string(suffix));
}

std::filesystem::path BitPageStore::textFile(const BitPage& page) const {
    return file(page, ".md");
}

Result<std::unique_ptr<BitPageStore>, std::string> BitPageStore::open(const std::filesystem::path& root,
                                                                      HostNotices& notices) {
    if (auto made = createDirectories(root, 0700); !made) return failure(made.error().message());
    std::unique_ptr<BitPageStore> store(new BitPageStore(root));
    const auto workspaces = listDirectory(root);
    if (!workspaces) return failure(workspaces.error().message());
    for (const auto& workspace : *workspaces) {
        const auto directory = root / workspace.name;
        const auto entries =
            workspace.kind == FileKind::directory ? listDirectory(directory) : std::vector<DirectoryEntry>();
        if (!entries) {
            notices.push_back(entries.error().message());
            continue;
        }
        for (const auto& entry : *entries) {
            if (entry.kind != FileKind::file || !entry.name.ends_with(".json")) continue;
            const auto text = readFile(directory / entry.name, maxRecordBytes);
            const auto page =
                text ? decodeJSON<BitPage>(*text) : failure(JSONDecodeError{"", text.error().message()});
            if (!page || store->file(*page, ".json") != directory / entry.name) {
                notices.push_back((directory / entry.name).native() +
                                  " is not the record of a bit page; it was left as it is");
                continue;
            }
            store->pages_.emplace(page->id, *page);
        }
    }
    return store;
}

Result<BitPage, std::string> BitPageStore::create(const MCPCreateBitRequest& request) {
    const std::lock_guard lock(mutex_);
    BitPage page{UUID::random(), request.title.value_or("Bit " + std::to_string(pages_.size() + 1)),
                 request.workspaceID, request.provenance};
    const auto textFilePath = textFile(page);
    if (auto made = createDirectories(textFilePath.parent_path(), 0700); !made)
        return failure(made.error().message());
    if (auto written = writeFileAtomically(textFilePath, request.text.value_or(""), 0600); !written) {
        return failure(written.error().message());
    }
    if (auto saved = saveState(file(page, ".json"), page); !saved) {
        (void)removeFile(textFilePath);
        return failure(saved.error());
    }
    pages_.emplace(page.id, page);
    return page;
}

MCPSurfaceCloseOutcome BitPageStore::remove(const UUID& id, const UUID& scope) {
    const std::lock_guard lock(mutex_);
    const auto found = pages_.find(id);
    if (found == pages_.end()) return MCPSurfaceCloseOutcome::notFound;
    if (found->second.workspaceID != scope) return MCPSurfaceCloseOutcome::outOfScope;
    const auto page = found->second;
    const auto trash = file(page, ".md").parent_path() / trashName;
    // The record goes first: without it the text is no page any more, whatever happens to it.
    if (createDirectories(trash, 0700)) {
        for (const std::string_view suffix : {".json", ".md"}) {
            const auto from = file(page, suffix);
            (void)renameFile(from, trash / from.filename());
        }
    }
    // Where it can't be kept in the trash it is removed all the same: that is what was asked for.
    (void)removeFile(file(page, ".json"));
    pages_.erase(found);
    return MCPSurfaceCloseOutcome::closed;
}

Result<std::string, std::string> BitPageStore::retitle(const UUID& id, const std::string& title) {
    const std::lock_guard lock(mutex_);
    const auto found = pages_.find(id);
    if (found == pages_.end()) return failure(std::string("there is no such page"));
    auto changed = found->second;
    changed.title = title;
    if (auto saved = saveState(file(changed, ".json"), changed); !saved) return failure(saved.error());
    return std::exchange(found->second, std::move(changed)).title;
}

std::optional<BitPage> BitPageStore::find(const UUID& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = pages_.find(id);
    return found != pages_.end() ? std::optional(found->second) : std::nullopt;
}

std::vector<BitPage> BitPageStore::list() const {
    const std::lock_guard lock(mutex_);
    std::vector<BitPage> pages;
    for (const auto& [id, page] : pages_) pages.push_back(page);
    return pages;
}

}  // namespace tarvo
