#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Canvas/Migration/CanvasStateFile.hpp"
#include "Canvas/Migration/CanvasStorageEngine.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

enum class CanvasMigrationPhase { notStarted, backedUp, seeding, completed, rolledBack };

/// What a migration has done and is about to do, written ahead of each step. It stays after the end, so that
/// the backup can still be found.
struct CanvasMigrationJournal {
    using Phase = CanvasMigrationPhase;
    static constexpr std::int64_t currentVersion = 1;
    static constexpr std::size_t maxBytes = 8'388'608;

    struct BackedUpFile {
        /// To the workspace's directory, and to the backup's. Files of the directory itself only: a name.
        std::string relativePath;
        std::int64_t byteCount = 0;
        bool operator==(const BackedUpFile&) const = default;
    };
    struct Backup {
        std::vector<BackedUpFile> files;
        Milliseconds createdAtMS;
        bool operator==(const Backup&) const = default;
    };

    /// Events may be appended from here on.
    struct Claimed {
        bool operator==(const Claimed&) const = default;
    };
    struct Seeded {
        bool operator==(const Seeded&) const = default;
    };
    struct Failed {
        std::string reason;
        bool operator==(const Failed&) const = default;
    };
    using EntryState = std::variant<Claimed, Seeded, Failed>;

    struct Entry {
        std::string canvasID;
        /// Of the snapshot that is migrated.
        std::string fingerprint;
        EntryState state;
        /// The events that the migration of this snapshot appended, as far as it knows.
        std::int64_t eventCount = 0;
        /// The log's head when it was seeded.
        std::int64_t lastSeq = 0;
        std::int64_t proposalsLeftInSidecar = 0;
        Milliseconds updatedAtMS{};
        bool operator==(const Entry&) const = default;
    };

    std::int64_t version = currentVersion;
    UUID workspaceID;
    Phase phase = Phase::notStarted;
    std::optional<Backup> backup;
    std::optional<CanvasStorageEngine> engineBeforeMigration;
    /// By canvas token.
    std::map<std::string, Entry> entries;
    Milliseconds startedAtMS;
    Milliseconds updatedAtMS;

    /// A null pointer for a canvas that the migration has not come to.
    [[nodiscard]] const Entry* entry(const std::string& token) const;
    /// Whether the canvas's migration began and did not end: its events may tell half of the scene.
    [[nodiscard]] bool isUnfinished(const std::string& token) const;

    bool operator==(const CanvasMigrationJournal&) const = default;
};

/// What the journal's file holds.
struct CanvasMigrationJournalLoad {
    using Absent = CanvasStateFile::Absent;
    using Unreadable = CanvasStateFile::Unreadable;
    using FutureSchema = CanvasStateFile::FutureSchema;
    struct ForeignWorkspace {
        UUID found;
        UUID expected;
        std::string path;
        bool operator==(const ForeignWorkspace&) const = default;
    };

    std::variant<CanvasMigrationJournal, Absent, Unreadable, FutureSchema, ForeignWorkspace> value;

    /// A null pointer when there is none that can be used.
    [[nodiscard]] const CanvasMigrationJournal* present() const {
        return std::get_if<CanvasMigrationJournal>(&value);
    }
    /// Why it cannot be used; nothing for one that can, or is not there.
    [[nodiscard]] std::optional<std::string> refusal() const;

    bool operator==(const CanvasMigrationJournalLoad&) const = default;
};

template <>
inline constexpr auto wire<CanvasMigrationPhase> =
    words<CanvasMigrationPhase>({{CanvasMigrationPhase::notStarted, "notStarted"},
                                 {CanvasMigrationPhase::backedUp, "backedUp"},
                                 {CanvasMigrationPhase::seeding, "seeding"},
                                 {CanvasMigrationPhase::completed, "completed"},
                                 {CanvasMigrationPhase::rolledBack, "rolledBack"}});
/// The reason to refuse a backed-up file: a path that could lead out of the workspace's directory, or to what
/// is no canvas's.
std::optional<std::string> refusal(const CanvasMigrationJournal::BackedUpFile& file);
template <>
inline constexpr auto wire<CanvasMigrationJournal::BackedUpFile> =
    checked<CanvasMigrationJournal::BackedUpFile>(
        record(required("relativePath", &CanvasMigrationJournal::BackedUpFile::relativePath),
               required("byteCount", &CanvasMigrationJournal::BackedUpFile::byteCount)),
        [](const CanvasMigrationJournal::BackedUpFile& file) { return refusal(file); });
template <>
inline constexpr auto wire<CanvasMigrationJournal::Backup> =
    record(required("files", &CanvasMigrationJournal::Backup::files),
           defaulted("createdAtMS", &CanvasMigrationJournal::Backup::createdAtMS));
template <>
inline constexpr auto wire<CanvasMigrationJournal::Claimed> = record<CanvasMigrationJournal::Claimed>();
template <>
inline constexpr auto wire<CanvasMigrationJournal::Seeded> = record<CanvasMigrationJournal::Seeded>();
template <>
inline constexpr auto wire<CanvasMigrationJournal::Failed> =
    record(defaulted("reason", &CanvasMigrationJournal::Failed::reason));
template <>
inline constexpr auto wire<CanvasMigrationJournal::EntryState> =
    oneKey<CanvasMigrationJournal::EntryState>("claimed", "seeded", "failed");
template <>
inline constexpr auto wire<CanvasMigrationJournal::Entry> =
    record(required("canvasID", &CanvasMigrationJournal::Entry::canvasID),
           required("fingerprint", &CanvasMigrationJournal::Entry::fingerprint),
           required("state", &CanvasMigrationJournal::Entry::state),
           defaulted("eventCount", &CanvasMigrationJournal::Entry::eventCount),
           defaulted("lastSeq", &CanvasMigrationJournal::Entry::lastSeq),
           defaulted("proposalsLeftInSidecar", &CanvasMigrationJournal::Entry::proposalsLeftInSidecar),
           defaulted("updatedAtMS", &CanvasMigrationJournal::Entry::updatedAtMS));
template <>
inline constexpr auto wire<CanvasMigrationJournal> =
    record(required("version", &CanvasMigrationJournal::version),
           required("workspaceID", &CanvasMigrationJournal::workspaceID),
           required("phase", &CanvasMigrationJournal::phase),
           absentWhenEmpty("backup", &CanvasMigrationJournal::backup),
           absentWhenEmpty("engineBeforeMigration", &CanvasMigrationJournal::engineBeforeMigration),
           defaulted("entries", &CanvasMigrationJournal::entries),
           defaulted("startedAtMS", &CanvasMigrationJournal::startedAtMS),
           defaulted("updatedAtMS", &CanvasMigrationJournal::updatedAtMS));

}  // namespace tarvo
