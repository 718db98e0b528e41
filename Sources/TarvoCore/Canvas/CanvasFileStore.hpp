#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "Canvas/CanvasRecord.hpp"
#include "Canvas/CanvasSidecar.hpp"
#include "Canvas/Events/CanvasActor.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Platform/FileStamp.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Platform/SerialQueue.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Why a canvas is not on disk as it should be.
struct CanvasWriteFailure {
    /// The id makes no file name.
    struct UnusableIdentifier {
        std::string canvasID;
        bool operator==(const UnusableIdentifier&) const = default;
    };
    /// The scene would be too large to be loaded again.
    struct SceneTooLarge {
        std::size_t limit = 0;
        std::size_t actual = 0;
        bool operator==(const SceneTooLarge&) const = default;
    };
    /// The record holds a number that has no JSON form.
    struct NotEncodable {
        bool operator==(const NotEncodable&) const = default;
    };

    /// The sidecar that is there cannot be read, nor be copied, so it is not written over.
    struct SidecarNotKept {
        std::string path;
        std::string fault;
        std::string copyFault;
        bool operator==(const SidecarNotKept&) const = default;
    };

    std::variant<UnusableIdentifier, SceneTooLarge, NotEncodable, SidecarNotKept, FileError> reason;

    [[nodiscard]] std::string message() const;
    bool operator==(const CanvasWriteFailure&) const = default;
};

/// What a write did besides.
struct CanvasWritten {
    /// The copy of a sidecar that was there and could not be read; absent when there was none such.
    std::optional<std::filesystem::path> sidecarCopy{};

    bool operator==(const CanvasWritten&) const = default;
};

using CanvasWriteResult = Result<CanvasWritten, CanvasWriteFailure>;

/// What a write came to. It may be waited for, by several at once, or left alone.
using CanvasWrite = std::shared_future<CanvasWriteResult>;

/// A canvas that is there and whose scene cannot be read.
struct CanvasUnreadableScene {
    /// A fresh one where none can be read.
    CanvasSidecar sidecar;
    /// What is wrong with which file; one line for a person.
    std::string trouble;
};

/// Why a scene's file could not be given the name of its id.
enum class CanvasNameFault { unusableIdentifier, nameTaken, renameFailed };

/// The scene and sidecar files of all workspaces below one root.
///
/// Reads happen on the calling thread; writes run in order on one thread of the store, so that a caller who
/// wants to read what was saved waits for the write first. Any thread may call. One store is the only writer
/// of its root.
class CanvasFileStore {
  public:
    static constexpr std::string_view sceneExtension = "excalidraw";
    static constexpr std::string_view sidecarSuffix = CanvasStoreLayout::sidecarSuffix;
    static constexpr std::string_view trashDirectoryName = ".trash";
    /// A larger scene is neither loaded nor saved.
    static constexpr std::size_t maxSceneBytes = 16'777'216;
    /// A larger sidecar counts as unreadable. What the limits of its lists let in stays far below.
    static constexpr std::size_t maxSidecarBytes = std::size_t{256} << 20;

    /// `root` is the directory "canvas" of the application's data.
    explicit CanvasFileStore(std::filesystem::path root);

    [[nodiscard]] const std::filesystem::path& root() const { return root_; }
    /// `<root>/<workspace>/<token>.excalidraw`; nothing when the id makes no file name.
    [[nodiscard]] std::optional<std::filesystem::path> sceneURL(std::string_view id,
                                                                const UUID& workspaceID) const;
    /// `<root>/<workspace>/<token>.tarvo.json`; nothing when the id makes no file name.
    [[nodiscard]] std::optional<std::filesystem::path> sidecarURL(std::string_view id,
                                                                  const UUID& workspaceID) const;

    struct Contents {
        /// In the order of `isOrderedBefore`.
        std::vector<CanvasRecord> records;
        std::vector<CanvasUnreadableScene> unreadable;
    };
    /// Every canvas of the workspace. A scene file of another name than its id makes is renamed on the way;
    /// hidden files are passed over. What cannot be read stays as it is, as does whatever stands in the place
    /// of a scene and is no plain file. A scene without a readable sidecar gets a fresh one in memory, owned
    /// by `adoptingAs`.
    [[nodiscard]] Contents read(const UUID& workspaceID, const CanvasActor& adoptingAs) const;
    /// Those of them that can be read.
    [[nodiscard]] std::vector<CanvasRecord> load(const UUID& workspaceID,
                                                 const CanvasActor& adoptingAs) const;
    /// The scene in the file. The error names the file and tells what is wrong, in a line for a person.
    [[nodiscard]] static Result<CanvasDocument, std::string> readScene(const std::filesystem::path& url);
    /// What stands in the place of a scene when it is neither a plain file nor nothing, such as "it is a
    /// link".
    [[nodiscard]] static std::optional<std::string> obstruction(const std::filesystem::path& url);
    /// The sidecar, validated and under the id of its file; nothing when it is missing or cannot be read.
    [[nodiscard]] std::optional<CanvasSidecar> loadSidecar(std::string_view id,
                                                           const UUID& workspaceID) const;
    /// Why the sidecar that is there cannot be read, without a path or a full stop; nothing when it can, or
    /// when there is none.
    [[nodiscard]] std::optional<std::string> sidecarFault(std::string_view id, const UUID& workspaceID) const;
    /// A fresh sidecar for the scene at `url`: titled by its id, dated by the file, owned by `owner`.
    [[nodiscard]] static CanvasSidecar adoptedSidecar(std::string_view id, const std::filesystem::path& url,
                                                      const CanvasActor& owner);
    /// The scene file under the name that its id makes, renamed if need be.
    [[nodiscard]] static Result<std::filesystem::path, CanvasNameFault> normalizedSceneURL(
        const std::filesystem::path& url);

    /// Writes scene and sidecar, each as a whole. The sidecar is left alone when the scene cannot be written.
    /// A sidecar that is there and cannot be read is copied first (`CanvasKeptCopy`); when it cannot be
    /// copied either, nothing is written.
    CanvasWrite save(CanvasRecord record, const UUID& workspaceID);
    /// Writes the sidecar alone, with the same care.
    CanvasWrite saveSidecar(CanvasSidecar sidecar, const UUID& workspaceID);
    /// Moves kept copies, sidecar, scene and history into the workspace's trash, the log last. When one
    /// cannot be moved, those before it come back. Nothing in the trash is replaced. A canvas that is not
    /// there is no failure.
    CanvasWrite remove(std::string_view id, const UUID& workspaceID);

    /// Runs the block after all writes that were asked for so far. It must let no exception out.
    void enqueueWrite(std::function<void()> block);
    void waitForPendingWrites();
    /// False when writes were still at work after that time.
    [[nodiscard]] bool drainPendingWrites(std::chrono::milliseconds timeout);

    /// Newer first; of two of one time the one whose title comes first.
    [[nodiscard]] static bool isOrderedBefore(const CanvasRecord& a, const CanvasRecord& b);

  private:
    CanvasWrite enqueueResult(std::function<CanvasWriteResult()> write);
    // These run on the store's thread.
    [[nodiscard]] CanvasWriteResult keepUnreadableSidecar(const std::filesystem::path& directory,
                                                          const std::string& token) const;
    [[nodiscard]] CanvasWriteResult writeSidecar(const CanvasSidecar& sidecar,
                                                 const std::filesystem::path& directory,
                                                 const std::string& token);
    [[nodiscard]] CanvasWriteResult writeRecord(const CanvasRecord& record,
                                                const std::filesystem::path& directory,
                                                const std::string& token);

    std::filesystem::path root_;
    /// The sidecars as this store wrote them, by their path; for its thread alone. Whatever else is there by
    /// the next write is looked at first.
    std::map<std::filesystem::path, FileStamp> written_;
    // The last: its thread works on the above.
    SerialQueue writes_;
};

}  // namespace tarvo
