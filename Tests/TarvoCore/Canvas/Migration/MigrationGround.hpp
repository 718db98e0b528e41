#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "Canvas/CanvasHistory.hpp"
#include "Canvas/Migration/CanvasMigrator.hpp"
#include "Platform/Files.hpp"
#include "Platform/SimulatedClock.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {

/// A workspace of the snapshot engine on disk, and what is asked of it.
class MigrationGround {
  public:
    static inline const UUID workspace = *UUID::parse("0F8FAD5B-D9CB-469F-A165-70867728950E");
    static inline const CanvasActor person{"local-operator", CanvasActorKind::human, "Operator"};

    static CanvasElement element(std::string id, double x = 0) {
        CanvasElement element;
        element.id = std::move(id);
        element.type = "rectangle";
        element.x = x;
        return element;
    }
    static CanvasRecord record(std::string id, std::vector<CanvasElement> elements) {
        auto canvas = CanvasRecord::create({.id = id,
                                            .title = "Title of " + id,
                                            .owner = person,
                                            .createdAtMS = {1},
                                            .agentProvenance = {}});
        for (auto& element : elements) canvas.document.elements.push_back(std::move(element));
        canvas.document.files = JSONObject{{"image", JSONObject{{"dataURL", "data:,x"}}}};
        canvas.sidecar.grants["ada"] = CanvasRole::commenter;
        canvas.sidecar.revision = 41;
        return canvas;
    }

    void save(const CanvasRecord& canvas) const {
        CanvasFileStore store(root.path());
        ASSERT_TRUE(store.save(canvas, workspace).get());
    }
    void write(const std::filesystem::path& name, std::string_view text) const {
        ASSERT_TRUE(createDirectories((directory / name).parent_path()));
        ASSERT_TRUE(writeFileAtomically(directory / name, text));
    }
    std::string content(const std::filesystem::path& name) const {
        return readFile(directory / name, 1 << 26).value_or("(unreadable)");
    }
    bool exists(const std::filesystem::path& name) const { return std::filesystem::exists(directory / name); }

    /// Every file below the root with its bytes, and every link with its target.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(root.path())) {
            const auto name = entry.path().lexically_relative(directory).native();
            if (entry.is_symlink()) {
                files[name] = "-> " + std::filesystem::read_symlink(entry).native();
            } else {
                files[name] = entry.is_directory() ? "/" : readFile(entry.path(), 1 << 26).value_or("?");
            }
        }
        return files;
    }

    CanvasMigrationReport run(bool apply = true, CanvasMigrationInterrupt interrupt = {}) const {
        CanvasFileStore store(root.path());
        return CanvasMigrator(store, clock, person, std::move(interrupt)).run(workspace, apply);
    }
    CanvasRollbackReport rollBack(const std::optional<CanvasEngineFallback>& fallback = std::nullopt) const {
        CanvasFileStore store(root.path());
        return CanvasMigrator(store, clock, person).rollBack(workspace, fallback);
    }
    CanvasRestoreReport restore() const {
        CanvasFileStore store(root.path());
        return CanvasMigrator(store, clock, person).restoreBackup(workspace);
    }

    CanvasEngineSelection selection() const {
        return CanvasEngineSelectionStore{root.path()}.read(workspace).resolved({7});
    }
    CanvasMigrationJournal journal() const {
        const auto load = CanvasMigrationJournalStore{root.path()}.read(workspace);
        return load.present() != nullptr ? *load.present() : CanvasMigrationJournal{};
    }
    CanvasProjection projection(const std::string& id) const {
        const auto history =
            CanvasHistory::read({root.path()}, id, workspace, [](CanvasEvent&&, std::size_t) {});
        EXPECT_TRUE(history && history->outcome.isOpenable());
        return history ? history->projection : CanvasProjection{};
    }
    std::vector<CanvasEvent> events(const std::string& id) const {
        const auto read = CanvasEventLogReader{root.path()}.load(id, workspace, std::nullopt);
        return read ? read->events : std::vector<CanvasEvent>{};
    }
    /// What the canvas's files say under the snapshot engine; an empty record when it is not there.
    CanvasRecord loaded(const std::string& id) const {
        CanvasFileStore store(root.path());
        for (auto& canvas : store.load(workspace, person)) {
            if (canvas.sidecar.id == id) return canvas;
        }
        return {};
    }

    /// Changes a canvas of the event log.
    void edit(const std::string& id, CanvasEventPayload::Case payload) const {
        CanvasFileStore files(root.path());
        CanvasStore store(files, clock);
        const CanvasAddress address{id, workspace};
        ASSERT_TRUE(store.record(address, {{{std::move(payload)}, ""}}, person, {}));
        ASSERT_TRUE(store.derive(address));
    }

    static std::vector<std::string> ids(const CanvasElementList& elements) {
        std::vector<std::string> found;
        for (const auto& element : elements) found.push_back(element.id);
        return found;
    }

    TemporaryDirectory root;
    std::filesystem::path directory = root / workspace.text();
    SimulatedClock clock{{1'730'000'000'000}};
};

}  // namespace tarvo
