// A journal that is read names no file outside of the backup, and comes back from its text unchanged.

#include <cstdlib>

#include "Canvas/Migration/CanvasMigrationJournal.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view text{reinterpret_cast<const char*>(data), size};
    const auto load = CanvasStateFile::understood<CanvasMigrationJournal>(text, "journal");
    const auto* journal = std::get_if<CanvasMigrationJournal>(&load);
    if (journal == nullptr) return 0;
    if (journal->backup) {
        const std::filesystem::path backup("/w/.migration/backup");
        for (const auto& file : journal->backup->files) {
            const auto path = (backup / file.relativePath).lexically_normal();
            if (path.parent_path() != backup || path.filename().empty() || file.byteCount < 0) std::abort();
            if (CanvasMigrationLayout::isExcludedFromBackup(path.filename().native())) std::abort();
        }
    }
    const auto encoded = encodeJSON(*journal, storedJSON);
    const auto again = CanvasStateFile::understood<CanvasMigrationJournal>(encoded, "journal");
    if (again != load) std::abort();
    return 0;
}
