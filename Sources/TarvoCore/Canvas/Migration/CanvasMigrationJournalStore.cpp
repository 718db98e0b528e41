#include "Canvas/Migration/CanvasMigrationJournalStore.hpp"

#include <utility>

#include "Canvas/Migration/CanvasMigrationLayout.hpp"

namespace tarvo {

CanvasMigrationJournalLoad CanvasMigrationJournalStore::read(const UUID& workspaceID) const {
    using Load = CanvasMigrationJournalLoad;
    const auto path = CanvasMigrationLayout(root, workspaceID).journal();
    return std::visit(
        overloaded{[&](CanvasMigrationJournal&& journal) -> Load {
                       if (journal.workspaceID == workspaceID) return {std::move(journal)};
                       return {Load::ForeignWorkspace{journal.workspaceID, workspaceID, path.native()}};
                   },
                   [](auto&& other) -> Load { return {std::move(other)}; }},
        CanvasStateFile::read<CanvasMigrationJournal>(path));
}

Result<void, FileError> CanvasMigrationJournalStore::write(const CanvasMigrationJournal& journal) const {
    const CanvasMigrationLayout layout(root, journal.workspaceID);
    return layout.makeDirectory().and_then([&] { return CanvasStateFile::write(layout.journal(), journal); });
}

}  // namespace tarvo
