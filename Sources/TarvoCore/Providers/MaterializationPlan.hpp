#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tarvo {

/// What must still be true of a file when a plan comes to write it: another program, or the person, may have
/// written it since the plan was made.
struct WriteCondition {
    /// The file may be replaced whatever it holds.
    struct Always {
        bool operator==(const Always&) const = default;
    };
    /// It is missing, a link, or generated: a file that a person wrote stays.
    struct NoUserFile {
        bool operator==(const NoUserFile&) const = default;
    };
    /// It still has the text that the new contents were made from; nothing for a file that did not exist.
    struct SameText {
        std::optional<std::string> text;
        bool operator==(const SameText&) const = default;
    };
    std::variant<Always, NoUserFile, SameText> must = Always{};

    bool operator==(const WriteCondition&) const = default;
};

/// One step towards the files that a provider reads. Paths are absolute.
struct PlannedFileOperation {
    struct CreateDirectory {
        std::filesystem::path path;
        bool operator==(const CreateDirectory&) const = default;
    };
    struct WriteFile {
        std::filesystem::path path;
        std::string contents;
        WriteCondition condition{};
        bool operator==(const WriteFile&) const = default;
    };
    struct Symlink {
        std::filesystem::path path;
        std::filesystem::path target;
        /// What is written instead where links cannot be made.
        std::optional<std::string> fallbackContents;
        bool operator==(const Symlink&) const = default;
    };
    std::variant<CreateDirectory, WriteFile, Symlink> step;

    bool operator==(const PlannedFileOperation&) const = default;
};

/// Everything that would bring one provider's files into line, and what to tell the person about it. Pure
/// data.
struct MaterializationPlan {
    /// As it is shown: "Claude Code".
    std::string provider;
    std::vector<PlannedFileOperation> operations;
    std::vector<std::string> notes;

    bool operator==(const MaterializationPlan&) const = default;
};

struct MaterializeOptions {
    /// Generated agent and skill files are links to their sources instead of copies.
    bool preferSymlinks = false;

    bool operator==(const MaterializeOptions&) const = default;
};

}  // namespace tarvo
