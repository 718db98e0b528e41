#include "Canvas/CanvasFileStore.hpp"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <memory>
#include <system_error>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/CanvasKeptCopy.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Platform/Files.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* writeQueueLabel = "com.fennimark.tarvo.canvas-store.write";

std::string sceneName(std::string_view token) {
    return std::string(token) + "." + std::string(CanvasFileStore::sceneExtension);
}

fs::path sceneFile(const fs::path& directory, std::string_view token) {
    return directory / sceneName(token);
}

fs::path sidecarFile(const fs::path& directory, std::string_view token) {
    return directory / CanvasStoreLayout::sidecarName(token);
}

bool isAbsent(const fs::path& path) {
    return kindAt(path) == fs::file_type::not_found;
}

Milliseconds lastChange(const fs::path& path) {
    std::error_code failed;
    const auto changed = fs::last_write_time(path, failed);
    if (failed) return {};
    const auto sinceEpoch = fs::file_time_type::clock::to_sys(changed).time_since_epoch();
    return {std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count()};
}

/// The sidecar, nothing when there is none; the error tells why the one that is there cannot be read.
Result<std::optional<CanvasSidecar>, std::string> sidecarIn(const std::string& text, std::string_view token) {
    const auto sidecar = decodeJSON<CanvasSidecar>(withoutByteOrderMark(text));
    if (!sidecar) return failure(sidecar.error().message());
    auto valid = sidecar->validated();
    // What a copied or edited file calls itself must not lead writes to another canvas's files.
    if (CanvasIdentifier::sanitized(valid.id) != token) valid.id = token;
    return std::optional(std::move(valid));
}

Result<std::optional<CanvasSidecar>, std::string> readSidecar(const fs::path& directory,
                                                              std::string_view token) {
    const auto text = readFile(sidecarFile(directory, token), CanvasFileStore::maxSidecarBytes);
    if (text) return sidecarIn(*text, token);
    if (text.error().code == ENOENT) return std::nullopt;
    return failure(std::generic_category().message(text.error().code));
}

/// One prefix under which all the names are free in the trash; empty the first time a canvas comes there.
std::string freePrefix(const fs::path& trash, const std::vector<fs::path>& files) {
    for (std::size_t attempt = 1;; ++attempt) {
        auto prefix = attempt == 1 ? std::string() : std::to_string(attempt) + "-";
        const auto clashes = [&](const fs::path& file) {
            const auto kind = kindAt(trash / (prefix + file.filename().string()));
            return kind != fs::file_type::not_found && kind != fs::file_type::none;
        };
        if (std::none_of(files.begin(), files.end(), clashes)) return prefix;
    }
}

CanvasWriteResult moveToTrash(std::vector<fs::path> files, const fs::path& directory) {
    files.erase(std::remove_if(files.begin(), files.end(), isAbsent), files.end());
    if (files.empty()) return {};
    const auto trash = directory / CanvasFileStore::trashDirectoryName;
    if (auto made = createDirectories(trash); !made) return failure(CanvasWriteFailure{made.error()});
    const auto prefix = freePrefix(trash, files);
    const auto inTrash = [&](const fs::path& file) { return trash / (prefix + file.filename().string()); };
    for (auto at = files.begin(); at != files.end(); ++at) {
        auto moved = renameFile(*at, inTrash(*at));
        if (moved) continue;
        // What cannot be moved back either lies in the trash for a person to find.
        while (at != files.begin()) {
            --at;
            (void)renameFile(inTrash(*at), *at);
        }
        return failure(CanvasWriteFailure{moved.error()});
    }
    return {};
}

CanvasWriteResult failed(FileError error) {
    return failure(CanvasWriteFailure{std::move(error)});
}

CanvasWrite finished(CanvasWriteFailure reason) {
    std::promise<CanvasWriteResult> promise;
    promise.set_value(failure(std::move(reason)));
    return promise.get_future().share();
}

}  // namespace

std::string CanvasWriteFailure::message() const {
    return std::visit(
        overloaded{
            [](const UnusableIdentifier& id) { return CanvasIdentifier::unusableText(id.canvasID); },
            [](const SceneTooLarge& size) {
                return "the scene has " + std::to_string(size.actual) + " bytes, the limit is " +
                       std::to_string(size.limit);
            },
            [](const NotEncodable&) { return std::string("the canvas holds a number that is not finite"); },
            [](const SidecarNotKept& kept) {
                return "the sidecar " + kept.path + " cannot be read (" + kept.fault +
                       "), and was left as it is, since no copy of it could be made: " + kept.copyFault;
            },
            [](const FileError& error) { return error.message(); }},
        reason);
}

CanvasFileStore::CanvasFileStore(fs::path root) : root_(std::move(root)), writes_(writeQueueLabel) {}

std::optional<fs::path> CanvasFileStore::sceneURL(std::string_view id, const UUID& workspaceID) const {
    const auto token = CanvasIdentifier::sanitized(id);
    if (!token) return std::nullopt;
    return sceneFile(CanvasStoreLayout::workspaceDirectory(root_, workspaceID), *token);
}

std::optional<fs::path> CanvasFileStore::sidecarURL(std::string_view id, const UUID& workspaceID) const {
    const auto token = CanvasIdentifier::sanitized(id);
    if (!token) return std::nullopt;
    return sidecarFile(CanvasStoreLayout::workspaceDirectory(root_, workspaceID), *token);
}

CanvasFileStore::Contents CanvasFileStore::read(const UUID& workspaceID,
                                                const CanvasActor& adoptingAs) const {
    Contents contents;
    const auto directory = CanvasStoreLayout::workspaceDirectory(root_, workspaceID);
    const auto entries = listDirectory(directory);
    if (!entries) return contents;
    const auto extension = "." + std::string(sceneExtension);
    for (const auto& entry : *entries) {
        const fs::path name(entry.name);
        if (entry.name.front() == '.' || name.extension() != extension) continue;
        const auto token = CanvasIdentifier::sanitized(name.stem().string());
        // Without a name of its own it is no canvas.
        if (!token || (name.stem() != *token && !isAbsent(sceneFile(directory, *token)))) continue;
        auto url = directory / name;
        if (entry.kind == FileKind::file) url = normalizedSceneURL(url).value_or(url);
        auto sidecar = readSidecar(directory, *token).value_or(std::nullopt);
        if (!sidecar) sidecar = adoptedSidecar(*token, url, adoptingAs);
        auto document = readScene(url);
        if (document && url.stem() == *token) {
            contents.records.push_back({*std::move(document), *std::move(sidecar)});
        } else {
            contents.unreadable.push_back(
                {*std::move(sidecar), document ? url.native() + " cannot be renamed to " + sceneName(*token)
                                               : std::move(document).error()});
        }
    }
    std::stable_sort(contents.records.begin(), contents.records.end(), isOrderedBefore);
    return contents;
}

std::vector<CanvasRecord> CanvasFileStore::load(const UUID& workspaceID,
                                                const CanvasActor& adoptingAs) const {
    return read(workspaceID, adoptingAs).records;
}

Result<CanvasDocument, std::string> CanvasFileStore::readScene(const fs::path& url) {
    if (const auto what = obstruction(url)) return failure(url.native() + ": " + *what);
    const auto text = readFile(url, maxSceneBytes);
    if (!text) return failure(text.error().message());
    return CanvasDocument::decode(*text).map_error(
        [&](const CanvasDocumentError& error) { return url.native() + ": " + error.message(); });
}

std::optional<std::string> CanvasFileStore::obstruction(const fs::path& url) {
    switch (kindAt(url)) {
        case fs::file_type::regular:
        case fs::file_type::not_found:
        case fs::file_type::none:
            return std::nullopt;
        case fs::file_type::symlink:
            return "it is a link, which is not followed";
        case fs::file_type::directory:
            return "it is a directory";
        default:
            return "it is no plain file";
    }
}

std::optional<CanvasSidecar> CanvasFileStore::loadSidecar(std::string_view id,
                                                          const UUID& workspaceID) const {
    const auto token = CanvasIdentifier::sanitized(id);
    if (!token) return std::nullopt;
    return readSidecar(CanvasStoreLayout::workspaceDirectory(root_, workspaceID), *token)
        .value_or(std::nullopt);
}

std::optional<std::string> CanvasFileStore::sidecarFault(std::string_view id, const UUID& workspaceID) const {
    const auto token = CanvasIdentifier::sanitized(id);
    if (!token) return std::nullopt;
    const auto read = readSidecar(CanvasStoreLayout::workspaceDirectory(root_, workspaceID), *token);
    return read ? std::nullopt : std::optional(read.error());
}

CanvasSidecar CanvasFileStore::adoptedSidecar(std::string_view id, const fs::path& url,
                                              const CanvasActor& owner) {
    CanvasSidecar sidecar;
    sidecar.id = id;
    sidecar.title = id;
    sidecar.grants[owner.id] = CanvasRole::owner;
    sidecar.createdAtMS = lastChange(url);
    sidecar.updatedAtMS = sidecar.createdAtMS;
    return sidecar;
}

Result<fs::path, CanvasNameFault> CanvasFileStore::normalizedSceneURL(const fs::path& url) {
    const auto stem = url.stem().string();
    const auto token = CanvasIdentifier::sanitized(stem);
    if (!token) return failure(CanvasNameFault::unusableIdentifier);
    if (*token == stem) return url;
    auto normalized = url.parent_path() / sceneName(*token);
    if (!isAbsent(normalized)) return failure(CanvasNameFault::nameTaken);
    if (!renameFile(url, normalized)) return failure(CanvasNameFault::renameFailed);
    return normalized;
}

CanvasWriteResult CanvasFileStore::keepUnreadableSidecar(const fs::path& directory,
                                                         const std::string& token) const {
    const auto file = sidecarFile(directory, token);
    const auto known = written_.find(file);
    if (known != written_.end() && FileStamp::of(file) == known->second) return {};
    const auto notKept = [&](std::string fault, std::string copyFault) {
        return failure(CanvasWriteFailure{
            CanvasWriteFailure::SidecarNotKept{file.native(), std::move(fault), std::move(copyFault)}});
    };
    const auto text = readFile(file, maxSidecarBytes);
    if (!text && text.error().code == ENOENT) return {};
    if (!text) return notKept(std::generic_category().message(text.error().code), "it could not be read");
    const auto sidecar = sidecarIn(*text, token);
    if (sidecar) return {};
    auto copy = CanvasKeptCopy::keep(directory, token, CanvasStoreLayout::sidecarCopyInfix, *text);
    if (!copy) return notKept(sidecar.error(), std::generic_category().message(copy.error().code));
    return CanvasWritten{std::move(copy->path)};
}

CanvasWriteResult CanvasFileStore::writeSidecar(const CanvasSidecar& sidecar, const fs::path& directory,
                                                const std::string& token) {
    const auto text = tryEncodeJSON(sidecar, storedJSON);
    if (!text) return failure(CanvasWriteFailure{CanvasWriteFailure::NotEncodable{}});
    if (auto made = createDirectories(directory); !made) return failed(made.error());
    auto kept = keepUnreadableSidecar(directory, token);
    if (!kept) return kept;
    const auto file = sidecarFile(directory, token);
    if (auto written = writeFileAtomically(file, *text); !written) return failed(written.error());
    if (const auto stamp = FileStamp::of(file)) written_.insert_or_assign(file, *stamp);
    return kept;
}

CanvasWriteResult CanvasFileStore::writeRecord(const CanvasRecord& record, const fs::path& directory,
                                               const std::string& token) {
    const auto scene = record.document.encoded();
    if (!scene || !tryEncodeJSON(record.sidecar))
        return failure(CanvasWriteFailure{CanvasWriteFailure::NotEncodable{}});
    if (scene->size() > maxSceneBytes)
        return failure(CanvasWriteFailure{CanvasWriteFailure::SceneTooLarge{maxSceneBytes, scene->size()}});
    if (auto made = createDirectories(directory); !made) return failed(made.error());
    // Before the scene: what the sidecar keeps from being written must not be half written.
    if (auto kept = keepUnreadableSidecar(directory, token); !kept) return kept;
    if (auto written = writeFileAtomically(sceneFile(directory, token), *scene); !written)
        return failed(written.error());
    // It finds the copy that is there by now.
    return writeSidecar(record.sidecar, directory, token);
}

CanvasWrite CanvasFileStore::save(CanvasRecord record, const UUID& workspaceID) {
    auto token = CanvasIdentifier::sanitized(record.sidecar.id);
    if (!token) return finished({CanvasWriteFailure::UnusableIdentifier{std::move(record.sidecar.id)}});
    return enqueueResult([this, record = std::move(record), token = *std::move(token),
                          directory = CanvasStoreLayout::workspaceDirectory(root_, workspaceID)] {
        return writeRecord(record, directory, token);
    });
}

CanvasWrite CanvasFileStore::saveSidecar(CanvasSidecar sidecar, const UUID& workspaceID) {
    auto token = CanvasIdentifier::sanitized(sidecar.id);
    if (!token) return finished({CanvasWriteFailure::UnusableIdentifier{std::move(sidecar.id)}});
    return enqueueResult([this, sidecar = std::move(sidecar), token = *std::move(token),
                          directory = CanvasStoreLayout::workspaceDirectory(root_, workspaceID)] {
        return writeSidecar(sidecar, directory, token);
    });
}

CanvasWrite CanvasFileStore::remove(std::string_view id, const UUID& workspaceID) {
    auto token = CanvasIdentifier::sanitized(id);
    if (!token) return finished({CanvasWriteFailure::UnusableIdentifier{std::string(id)}});
    return enqueueResult([root = root_, workspaceID, token = *std::move(token)] {
        const auto directory = CanvasStoreLayout::workspaceDirectory(root, workspaceID);
        // Wherever a crash stops the move, what is left opens as it was drawn, and can be removed again: by
        // its scene, or where there is a log by that with what it builds on.
        auto files = CanvasStoreLayout::keptCopies(root, token, workspaceID);
        files.push_back(sidecarFile(directory, token));
        files.push_back(sceneFile(directory, token));
        auto history = CanvasStoreLayout::historyFiles(root, token, workspaceID);
        std::reverse(history.begin(), history.end());
        files.insert(files.end(), history.begin(), history.end());
        return moveToTrash(std::move(files), directory);
    });
}

CanvasWrite CanvasFileStore::enqueueResult(std::function<CanvasWriteResult()> write) {
    const auto promise = std::make_shared<std::promise<CanvasWriteResult>>();
    auto result = promise->get_future().share();
    writes_.enqueue([promise, write = std::move(write)] { promise->set_value(write()); });
    return result;
}

void CanvasFileStore::enqueueWrite(std::function<void()> block) {
    writes_.enqueue(std::move(block));
}

void CanvasFileStore::waitForPendingWrites() {
    writes_.waitUntilEmpty();
}

bool CanvasFileStore::drainPendingWrites(std::chrono::milliseconds timeout) {
    return writes_.drain(timeout);
}

bool CanvasFileStore::isOrderedBefore(const CanvasRecord& a, const CanvasRecord& b) {
    if (a.sidecar.updatedAtMS != b.sidecar.updatedAtMS) return a.sidecar.updatedAtMS > b.sidecar.updatedAtMS;
    return a.sidecar.title < b.sidecar.title;
}

}  // namespace tarvo
