#include "Canvas/Migration/CanvasMigrationJournal.hpp"

#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

std::optional<std::string> refusal(const CanvasMigrationJournal::BackedUpFile& file) {
    const auto& name = file.relativePath;
    const bool isName = !name.empty() && name != "." && name != ".." &&
                        name.find_first_of(std::string_view("/\0", 2)) == std::string::npos;
    if (!isName || CanvasMigrationLayout::isExcludedFromBackup(name))
        return "\"" + name + "\" is no file of a backup";
    if (file.byteCount < 0) return std::string("a file cannot have less than no bytes");
    return std::nullopt;
}

const CanvasMigrationJournal::Entry* CanvasMigrationJournal::entry(const std::string& token) const {
    const auto found = entries.find(token);
    return found == entries.end() ? nullptr : &found->second;
}

bool CanvasMigrationJournal::isUnfinished(const std::string& token) const {
    const auto* of = entry(token);
    return of != nullptr && std::holds_alternative<Claimed>(of->state);
}

std::optional<std::string> CanvasMigrationJournalLoad::refusal() const {
    using Refusal = std::optional<std::string>;
    const auto unusable = [](const std::string& path, const std::string& why) {
        return "unusable journal: " + path + " " + why;
    };
    return std::visit(
        overloaded{[](const CanvasMigrationJournal&) -> Refusal { return std::nullopt; },
                   [](const Absent&) -> Refusal { return std::nullopt; },
                   [&](const Unreadable& file) -> Refusal { return unusable(file.path, "cannot be read"); },
                   [&](const FutureSchema& file) -> Refusal {
                       return unusable(file.path, "is of version " + std::to_string(file.found) +
                                                      "; this build understands " +
                                                      std::to_string(file.supported));
                   },
                   [&](const ForeignWorkspace& file) -> Refusal {
                       return unusable(file.path, "belongs to workspace " + file.found.text() + ", not " +
                                                      file.expected.text());
                   }},
        value);
}

}  // namespace tarvo
