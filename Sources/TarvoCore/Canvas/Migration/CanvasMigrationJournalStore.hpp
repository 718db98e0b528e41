#pragma once

#include <filesystem>

#include "Canvas/Migration/CanvasMigrationJournal.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// The journals of all workspaces below a root, `<workspace>/.migration/journal.json`. A plain value; any
/// thread may call.
struct CanvasMigrationJournalStore {
    std::filesystem::path root;

    [[nodiscard]] CanvasMigrationJournalLoad read(const UUID& workspaceID) const;
    /// Replaces the journal of the workspace that it names. A caller that means to keep what it cannot
    /// understand asks `read` first.
    [[nodiscard]] Result<void, FileError> write(const CanvasMigrationJournal& journal) const;
};

}  // namespace tarvo
