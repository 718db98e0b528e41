#include "Canvas/Events/CanvasStoreLayout.hpp"

#include <algorithm>
#include <charconv>
#include <initializer_list>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasEventLog.hpp"
#include "Platform/Files.hpp"

namespace tarvo {
namespace {

constexpr std::string_view archiveInfix = ".events-";
constexpr std::string_view archiveExtension = ".jsonl";

std::string joined(std::string_view token, std::string_view suffix) {
    return std::string(token) + std::string(suffix);
}

std::vector<std::string> fileNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    const auto entries = listDirectory(directory);
    if (!entries) return names;
    for (const auto& entry : *entries) {
        if (entry.kind == FileKind::file) names.push_back(entry.name);
    }
    return names;
}

/// The two texts in the name of a rotated log; nothing for every other name.
std::optional<std::pair<std::string_view, std::string_view>> archivedNumbers(std::string_view name,
                                                                             std::string_view token) {
    const auto prefix = joined(token, archiveInfix);
    if (!name.starts_with(prefix)) return std::nullopt;
    name.remove_prefix(prefix.size());
    if (!name.ends_with(archiveExtension)) return std::nullopt;
    name.remove_suffix(archiveExtension.size());
    const auto dash = name.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == name.size() ||
        name.find('-', dash + 1) != std::string_view::npos) {
        return std::nullopt;
    }
    return std::pair{name.substr(0, dash), name.substr(dash + 1)};
}

std::optional<std::int64_t> wholeNumber(std::string_view digits) {
    std::int64_t number = 0;
    const auto* const end = digits.data() + digits.size();
    const auto read = std::from_chars(digits.data(), end, number);
    if (read.ec != std::errc{} || read.ptr != end) return std::nullopt;
    return number;
}

}  // namespace

std::filesystem::path CanvasStoreLayout::workspaceDirectory(const std::filesystem::path& root,
                                                            const UUID& workspaceID) {
    return root / workspaceID.text();
}

std::filesystem::path CanvasStoreLayout::archiveDirectory(const std::filesystem::path& root,
                                                          const UUID& workspaceID) {
    return workspaceDirectory(root, workspaceID) / archiveDirectoryName;
}

std::optional<std::filesystem::path> CanvasStoreLayout::snapshotURL(const std::filesystem::path& root,
                                                                    std::string_view canvasID,
                                                                    const UUID& workspaceID) {
    const auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return std::nullopt;
    return workspaceDirectory(root, workspaceID) / joined(*token, snapshotSuffix);
}

std::optional<std::filesystem::path> CanvasStoreLayout::archiveURL(const std::filesystem::path& root,
                                                                   std::string_view canvasID,
                                                                   const UUID& workspaceID,
                                                                   std::int64_t firstSeq,
                                                                   std::int64_t lastSeq) {
    const auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return std::nullopt;
    const auto name = joined(*token, archiveInfix) + std::to_string(firstSeq) + "-" +
                      std::to_string(lastSeq) + std::string(archiveExtension);
    return archiveDirectory(root, workspaceID) / name;
}

std::optional<std::int64_t> CanvasStoreLayout::firstSeq(std::string_view fromArchiveFilename,
                                                        std::string_view canvasToken) {
    const auto numbers = archivedNumbers(fromArchiveFilename, canvasToken);
    return numbers ? wholeNumber(numbers->first) : std::nullopt;
}

std::vector<CanvasStoreLayout::ArchiveFile> CanvasStoreLayout::archiveFiles(const std::filesystem::path& root,
                                                                            std::string_view canvasID,
                                                                            const UUID& workspaceID) {
    std::vector<ArchiveFile> files;
    const auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return files;
    const auto directory = archiveDirectory(root, workspaceID);
    for (const auto& name : fileNames(directory)) {
        const auto seq = firstSeq(name, *token);
        if (!seq) continue;
        std::error_code failed;
        const auto byteCount = std::filesystem::file_size(directory / name, failed);
        if (failed) continue;
        files.push_back(
            {directory / name, *seq, byteCount, wholeNumber(archivedNumbers(name, *token)->second)});
    }
    std::stable_sort(files.begin(), files.end(),
                     [](const ArchiveFile& a, const ArchiveFile& b) { return a.firstSeq < b.firstSeq; });
    return files;
}

std::vector<std::string> CanvasStoreLayout::canvasTokens(const std::filesystem::path& root,
                                                         const UUID& workspaceID) {
    std::set<std::string> tokens;
    for (const auto& name : fileNames(workspaceDirectory(root, workspaceID))) {
        for (const auto suffix : {CanvasEventLog::fileSuffix, snapshotSuffix, sidecarSuffix}) {
            if (!name.ends_with(suffix)) continue;
            auto token = name.substr(0, name.size() - suffix.size());
            if (CanvasIdentifier::sanitized(token) == token) tokens.insert(std::move(token));
        }
    }
    return {tokens.begin(), tokens.end()};
}

std::vector<std::filesystem::path> CanvasStoreLayout::historyFiles(const std::filesystem::path& root,
                                                                   std::string_view canvasID,
                                                                   const UUID& workspaceID) {
    std::vector<std::filesystem::path> files;
    const auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return files;
    const auto directory = workspaceDirectory(root, workspaceID);
    const auto log = joined(*token, CanvasEventLog::fileSuffix);
    const auto quarantine = joined(*token, CanvasEventLog::quarantineSuffix);
    const auto snapshot = joined(*token, snapshotSuffix);
    for (const auto& name : fileNames(directory)) {
        if (name == log || name == snapshot || name.starts_with(quarantine))
            files.push_back(directory / name);
    }
    for (auto& archived : archiveFiles(root, canvasID, workspaceID)) files.push_back(std::move(archived.url));
    return files;
}

std::vector<std::filesystem::path> CanvasStoreLayout::keptCopies(const std::filesystem::path& root,
                                                                 std::string_view canvasID,
                                                                 const UUID& workspaceID) {
    std::vector<std::filesystem::path> files;
    const auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return files;
    const auto directory = workspaceDirectory(root, workspaceID);
    for (const auto& name : fileNames(directory)) {
        if (!name.ends_with(copyExtension)) continue;
        for (const auto infix : {sidecarCopyInfix, sceneCopyInfix}) {
            if (name.starts_with(joined(*token, infix))) files.push_back(directory / name);
        }
    }
    return files;
}

}  // namespace tarvo
