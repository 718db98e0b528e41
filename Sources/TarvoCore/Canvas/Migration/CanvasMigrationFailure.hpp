#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Platform/UUID.hpp"

namespace tarvo {

/// What kept a canvas, or the workspace as a whole, from being migrated, rolled back or restored.
struct CanvasMigrationFailure {
    struct NormalizedNameTaken {
        std::string token;
        bool operator==(const NormalizedNameTaken&) const = default;
    };
    struct RenameFailed {
        std::string path;
        bool operator==(const RenameFailed&) const = default;
    };
    struct SceneUnreadable {
        std::string path;
        /// What is the matter with it.
        std::string detail{};
        bool operator==(const SceneUnreadable&) const = default;
    };
    struct DuplicateElementIDs {
        std::vector<std::string> ids;
        bool operator==(const DuplicateElementIDs&) const = default;
    };
    struct LogStopped {
        std::string detail;
        bool operator==(const LogStopped&) const = default;
    };
    struct AppendFailed {
        std::string detail;
        bool operator==(const AppendFailed&) const = default;
    };
    struct DerivationRefused {
        std::string detail;
        bool operator==(const DerivationRefused&) const = default;
    };
    struct BackupFailed {
        std::string detail;
        bool operator==(const BackupFailed&) const = default;
    };
    /// The selection or the journal cannot be used, or not be written.
    struct StateRefused {
        std::string detail;
        bool operator==(const StateRefused&) const = default;
    };
    struct RestoreFailed {
        std::string detail;
        bool operator==(const RestoreFailed&) const = default;
    };
    struct RestoreUnfinished {
        UUID workspaceID;
        bool operator==(const RestoreUnfinished&) const = default;
    };
    struct UnusableIdentifier {
        bool operator==(const UnusableIdentifier&) const = default;
    };
    struct BackupMissing {
        bool operator==(const BackupMissing&) const = default;
    };
    using Case = std::variant<NormalizedNameTaken, RenameFailed, SceneUnreadable, DuplicateElementIDs,
                              LogStopped, AppendFailed, DerivationRefused, BackupFailed, StateRefused,
                              RestoreFailed, RestoreUnfinished, UnusableIdentifier, BackupMissing>;
    struct Reason {
        Case value;

        [[nodiscard]] std::string description() const;
        /// What a person may want to know besides; often empty.
        [[nodiscard]] std::string detail() const;
        bool operator==(const Reason&) const = default;
    };

    /// Absent for what concerns the workspace.
    std::optional<std::string> canvasID;
    Reason reason;

    /// One line: the canvas in quotes, when there is one, and the reason.
    [[nodiscard]] std::string description() const;

    bool operator==(const CanvasMigrationFailure&) const = default;
};

}  // namespace tarvo
