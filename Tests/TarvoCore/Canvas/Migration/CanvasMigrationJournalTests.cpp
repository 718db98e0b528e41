#include "Canvas/Migration/CanvasMigrationJournal.hpp"

#include <gtest/gtest.h>

#include "Canvas/Migration/CanvasMigrationJournalStore.hpp"
#include "Canvas/Migration/CanvasMigrationLayout.hpp"
#include "SampleIDs.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

TEST(CanvasMigrationJournalTests, EveryJournalThatCannotBeUsedTellsWhy) {
    const TemporaryDirectory root;
    const CanvasMigrationJournalStore store{root.path()};
    EXPECT_EQ(store.read(workspace), (CanvasMigrationJournalLoad{CanvasMigrationJournalLoad::Absent{}}));
    CanvasMigrationJournal journal;
    journal.workspaceID = workspace;
    journal.backup = CanvasMigrationJournal::Backup{{{"c.excalidraw", 5}}, {1}};
    journal.entries["c"] = {"c", "f", CanvasMigrationJournal::Failed{"why"}, 1, 2, 3, {4}};
    ASSERT_TRUE(store.write(journal));
    EXPECT_EQ(store.read(workspace), CanvasMigrationJournalLoad{journal});

    // The directory of another workspace, copied.
    std::filesystem::copy(root / workspace.text(), root / UUID{}.text(),
                          std::filesystem::copy_options::recursive);
    EXPECT_EQ(store.read(UUID{}).refusal(),
              "unusable journal: " + (root / UUID{}.text() / ".migration/journal.json").native() +
                  " belongs to workspace " + workspace.text() + ", not " + UUID{}.text());
    const auto path = CanvasMigrationLayout(root.path(), workspace).journal();
    ASSERT_TRUE(writeFileAtomically(path, R"({"version":2})"));
    EXPECT_EQ(store.read(workspace).refusal(),
              "unusable journal: " + path.native() + " is of version 2; this build understands 1");
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    EXPECT_EQ(store.read(workspace).refusal(), "unusable journal: " + path.native() + " cannot be read");

    // A directory that leads elsewhere is not written through.
    const auto directory = CanvasMigrationLayout(root.path(), workspace).directory();
    std::filesystem::remove_all(directory);
    std::filesystem::create_directory_symlink(root.path(), directory);
    EXPECT_FALSE(store.write(journal));
    EXPECT_FALSE(std::filesystem::exists(root / "journal.json"));
}

}  // namespace
}  // namespace tarvo
