#include "Canvas/CanvasFileStore.hpp"

#include <algorithm>
#include <chrono>
#include <memory>
#include <system_error>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

using WriteResult = Result<void, CanvasWriteFailure>;
namespace fs = std::filesystem;

constexpr const char* writeQueueLabel = "com.fennimark.tarvo.canvas-store.write";

std::string sceneName(std::string_view token) {
    return std::string(token) + "." + std::string(CanvasFileStore::sceneExtension);
}

fs::path sceneFile(const fs::path& directory, std::string_view token) {
    return directory / sceneName(token);
}

fs::path sidecarFile(const fs::path& directory, std::string_view token) {
    return directory / (std::string(token) + std::string(CanvasFileStore::sidecarSuffix));
}

/// What stands at the path itself, `none` when that cannot be told.
fs::file_type kindAt(const fs::path& path) {
    std::error_code failed;
    return fs::symlink_status(path, failed).type();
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

std::optional<CanvasSidecar> readSidecar(const fs::path& directory, std::string_view token) {
    const auto text = readFile(sidecarFile(directory, token), CanvasFileStore::maxSidecarBytes);
    if (!text) return std::nullopt;
    const auto sidecar = decodeJSON<CanvasSidecar>(withoutByteOrderMark(*text));
    if (!sidecar) return std::nullopt;
    auto valid = sidecar->validated();
    // What a copied or edited file calls itself must not lead writes to another canvas's files.
    if (CanvasIdentifier::sanitized(valid.id) != token) valid.id = token;
    return valid;
}

WriteResult writeSidecar(const CanvasSidecar& sidecar, const fs::path& directory, std::string_view token) {
    const auto text = tryEncodeJSON(sidecar, storedJSON);
    if (!text) return failure(CanvasWriteFailure{CanvasWriteFailure::NotEncodable{}});
    return createDirectories(directory)
        .and_then([&] { return writeFileAtomically(sidecarFile(directory, token), *text); })
        .map_error([](FileError error) { return CanvasWriteFailure{std::move(error)}; });
}

WriteResult writeRecord(const CanvasRecord& record, const fs::path& directory, std::string_view token) {
    const auto scene = record.document.encoded();
    if (!scene || !tryEncodeJSON(record.sidecar))
        return failure(CanvasWriteFailure{CanvasWriteFailure::NotEncodable{}});
    if (scene->size() > CanvasFileStore::maxSceneBytes) {
        return failure(CanvasWriteFailure{
            CanvasWriteFailure::SceneTooLarge{CanvasFileStore::maxSceneBytes, scene->size()}});
    }
    return createDirectories(directory)
        .and_then([&] { return writeFileAtomically(sceneFile(directory, token), *scene); })
        .map_error([](FileError error) { return CanvasWriteFailure{std::move(error)}; })
        .and_then([&] { return writeSidecar(record.sidecar, directory, token); });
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

WriteResult moveToTrash(std::vector<fs::path> files, const fs::path& directory) {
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

CanvasWrite finished(CanvasWriteFailure reason) {
    std::promise<WriteResult> promise;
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

std::vector<CanvasRecord> CanvasFileStore::load(const UUID& workspaceID,
                                                const CanvasActor& adoptingAs) const {
    std::vector<CanvasRecord> records;
    const auto directory = CanvasStoreLayout::workspaceDirectory(root_, workspaceID);
    const auto entries = listDirectory(directory);
    if (!entries) return records;
    const auto extension = "." + std::string(sceneExtension);
    for (const auto& entry : *entries) {
        const fs::path name(entry.name);
        if (entry.kind != FileKind::file || entry.name.front() == '.' || name.extension() != extension)
            continue;
        const auto url = normalizedSceneURL(directory / name);
        if (!url) continue;
        const auto text = readFile(*url, maxSceneBytes);
        if (!text) continue;
        auto document = CanvasDocument::decode(*text);
        if (!document) continue;
        const auto token = url->stem().string();
        auto sidecar = readSidecar(directory, token);
        if (!sidecar) sidecar = adoptedSidecar(token, *url, adoptingAs);
        records.push_back({*std::move(document), *std::move(sidecar)});
    }
    std::stable_sort(records.begin(), records.end(), isOrderedBefore);
    return records;
}

std::optional<CanvasSidecar> CanvasFileStore::loadSidecar(std::string_view id,
                                                          const UUID& workspaceID) const {
    const auto token = CanvasIdentifier::sanitized(id);
    if (!token) return std::nullopt;
    return readSidecar(CanvasStoreLayout::workspaceDirectory(root_, workspaceID), *token);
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

CanvasWrite CanvasFileStore::save(CanvasRecord record, const UUID& workspaceID) {
    auto token = CanvasIdentifier::sanitized(record.sidecar.id);
    if (!token) return finished({CanvasWriteFailure::UnusableIdentifier{std::move(record.sidecar.id)}});
    return enqueueResult([record = std::move(record), token = *std::move(token),
                          directory = CanvasStoreLayout::workspaceDirectory(root_, workspaceID)] {
        return writeRecord(record, directory, token);
    });
}

CanvasWrite CanvasFileStore::saveSidecar(CanvasSidecar sidecar, const UUID& workspaceID) {
    auto token = CanvasIdentifier::sanitized(sidecar.id);
    if (!token) return finished({CanvasWriteFailure::UnusableIdentifier{std::move(sidecar.id)}});
    return enqueueResult([sidecar = std::move(sidecar), token = *std::move(token),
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
        std::vector<fs::path> files{sidecarFile(directory, token), sceneFile(directory, token)};
        auto history = CanvasStoreLayout::historyFiles(root, token, workspaceID);
        std::reverse(history.begin(), history.end());
        files.insert(files.end(), history.begin(), history.end());
        return moveToTrash(std::move(files), directory);
    });
}

CanvasWrite CanvasFileStore::enqueueResult(std::function<WriteResult()> write) {
    const auto promise = std::make_shared<std::promise<WriteResult>>();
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
