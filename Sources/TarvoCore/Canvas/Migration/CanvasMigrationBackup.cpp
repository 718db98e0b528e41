#include "Canvas/Migration/CanvasMigrationBackup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <system_error>
#include <utility>

#include "Canvas/Events/CanvasEventLog.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "Platform/TemporaryEntry.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using CanvasMigrationBackup::File;
template <class T>
using BackupOutcome = CanvasMigrationBackup::Outcome<T>;

constexpr std::string_view wasNotCreated = " could not be created";
constexpr std::string_view notCopied = " could not be copied";
constexpr std::string_view notSetAside = " could not be set aside";
constexpr std::string_view notRestored = " could not be restored";

auto fail(const fs::path& path, std::string_view what) {
    return failure(path.native() + std::string(what));
}

bool isThere(const fs::path& path) {
    return kindAt(path) != fs::file_type::not_found;
}

/// Copies a regular file and gives the length of the copy; nothing unless that is all there was.
std::optional<std::int64_t> copied(const fs::path& from, const fs::path& to) {
    const FileDescriptor source(
        ::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!source.isOpen() || ::fstat(source.number(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    TemporaryEntry copy(AT_FDCWD, to.parent_path());
    if (copy.createFile(status.st_mode & 0777U) != 0) return std::nullopt;
    std::string chunk(std::size_t{1} << 18, '\0');
    std::int64_t length = 0;
    while (true) {
        const auto got = ::read(source.number(), chunk.data(), chunk.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        if (copy.write(std::string_view(chunk).substr(0, static_cast<std::size_t>(got))) != 0)
            return std::nullopt;
        length += got;
    }
    if (copy.fill({}) != 0 || ::fstat(source.number(), &status) != 0 || status.st_size != length)
        return std::nullopt;
    if (copy.renameTo(to) != 0) return std::nullopt;
    struct stat ofCopy {};
    if (::lstat(to.c_str(), &ofCopy) != 0 || ofCopy.st_size != length) return std::nullopt;
    return length;
}

BackupOutcome<void> makeStaging(const CanvasMigrationLayout& layout) {
    if (!layout.makeDirectory()) return fail(layout.directory(), wasNotCreated);
    std::error_code failed;
    fs::remove_all(layout.staging(), failed);
    if (failed || !createDirectories(layout.staging())) return fail(layout.staging(), wasNotCreated);
    return {};
}

}  // namespace

BackupOutcome<std::vector<std::string>> CanvasMigrationBackup::backupSources(
    const CanvasMigrationLayout& layout) {
    std::vector<std::string> names;
    const auto entries = listDirectory(layout.workspace());
    if (!entries && entries.error().code == ENOENT) return names;
    if (!entries) return fail(layout.workspace(), notCopied);
    for (const auto& entry : *entries) {
        if (entry.kind == FileKind::file && !CanvasMigrationLayout::isExcludedFromBackup(entry.name))
            names.push_back(entry.name);
    }
    return names;
}

BackupOutcome<std::vector<File>> CanvasMigrationBackup::makeBackup(const CanvasMigrationLayout& layout) {
    const auto names = backupSources(layout);
    if (!names) return failure(names.error());
    if (auto made = makeStaging(layout); !made) return failure(made.error());
    std::vector<File> files;
    for (const auto& name : *names) {
        const auto length = copied(layout.workspace() / name, layout.staging() / name);
        if (!length) return fail(layout.workspace() / name, notCopied);
        files.push_back({name, *length});
    }
    if (isThere(layout.backup())) {
        SettingAside aside(layout);
        if (auto moved = aside.setAside(layout.backup()); !moved) return failure(moved.error());
    }
    if (!renameFile(layout.staging(), layout.backup())) return fail(layout.backup(), wasNotCreated);
    return files;
}

BackupOutcome<File> CanvasMigrationBackup::addToBackup(const CanvasMigrationLayout& layout,
                                                       const std::string& name) {
    const auto length = copied(layout.workspace() / name, layout.backup() / name);
    if (!length) return fail(layout.workspace() / name, notCopied);
    return File{name, *length};
}

BackupOutcome<void> CanvasMigrationBackup::stageBackup(const CanvasMigrationLayout& layout,
                                                       const std::vector<File>& files) {
    if (auto made = makeStaging(layout); !made) return made;
    for (const auto& file : files) {
        const auto length = copied(layout.backup() / file.relativePath, layout.staging() / file.relativePath);
        if (length != file.byteCount) return fail(layout.backup() / file.relativePath, notRestored);
    }
    return {};
}

BackupOutcome<void> CanvasMigrationBackup::putBack(const CanvasMigrationLayout& layout,
                                                   const std::string& name) {
    if (!renameFile(layout.staging() / name, layout.workspace() / name))
        return fail(layout.workspace() / name, notRestored);
    return {};
}

BackupOutcome<void> CanvasMigrationBackup::SettingAside::setAside(const fs::path& file) {
    if (!isThere(file)) return {};
    if (directory_.empty()) {
        auto next = layout_.nextSupersededDirectory();
        if (!next) return failure(std::string("no place to set the current state aside"));
        directory_ = *std::move(next);
    }
    const bool isOwn = file.parent_path() == layout_.directory();
    const auto to = directory_ / file.lexically_relative(isOwn ? layout_.directory() : layout_.workspace());
    if (!createDirectories(to.parent_path()) || !renameFile(file, to)) return fail(file, notSetAside);
    ++fileCount_;
    return {};
}

BackupOutcome<void> CanvasMigrationBackup::setAsideHistory(SettingAside& aside, const fs::path& root,
                                                           const std::string& token,
                                                           const UUID& workspaceID) {
    // The snapshot goes last of those that tell the canvas's state: with it, what is left of the others is
    // either behind it or follows it.
    const auto snapshot = CanvasStoreLayout::snapshotURL(root, token, workspaceID);
    std::vector<fs::path> files{*CanvasEventLog::url(root, token, workspaceID)};
    const auto archive = CanvasStoreLayout::archiveFiles(root, token, workspaceID);
    for (auto newest = archive.rbegin(); newest != archive.rend(); ++newest) files.push_back(newest->url);
    files.push_back(*snapshot);
    for (auto& file : CanvasStoreLayout::historyFiles(root, token, workspaceID)) {
        if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(std::move(file));
    }
    for (const auto& file : files) {
        if (auto moved = aside.setAside(file); !moved) return moved;
    }
    return {};
}

}  // namespace tarvo
