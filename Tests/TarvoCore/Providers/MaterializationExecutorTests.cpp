#include "Providers/MaterializationExecutor.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "Configuration/FennimarkMarkers.hpp"
#include "FileLooks.hpp"
#include "ForkedChild.hpp"
#include "Platform/Files.hpp"
#include "RootDirectoryAccess.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Names = std::vector<std::string>;
using Operation = PlannedFileOperation;

const std::string managedLine = std::string(FennimarkMarkers::managedHeader) + "\n";

RootDirectory::Sight sightOf(const fs::path& path) {
    return RootDirectory::open(path.parent_path()).value().look(path.filename()).value();
}

class MaterializationExecutorTests : public testing::Test {
  protected:
    MaterializationExecutorTests() {
        fs::create_directory(project);
        fs::create_directory(outside);
    }

    [[nodiscard]] MaterializationExecutor::Outcome apply(std::vector<Operation> operations) const {
        const auto root = RootDirectory::open(project).value();
        return MaterializationExecutor(root).apply({{}, std::move(operations), {}});
    }
    [[nodiscard]] MaterializationExecutor::Outcome preview(std::vector<Operation> operations) const {
        const auto root = RootDirectory::open(project).value();
        return MaterializationExecutor(root).preview({{}, std::move(operations), {}});
    }
    [[nodiscard]] std::string at(const std::string& name) const { return (project / name).native(); }
    [[nodiscard]] std::string content(const std::string& name) const {
        return readFile(project / name, 1 << 20).value_or("(unreadable)");
    }
    void put(const std::string& name, std::string_view text) const {
        ASSERT_TRUE(writeFileAtomically(project / name, text));
    }
    [[nodiscard]] Operation write(const std::string& name, std::string contents,
                                  WriteCondition condition = {}) const {
        return {Operation::WriteFile{project / name, std::move(contents), std::move(condition)}};
    }
    [[nodiscard]] Operation makeDirectory(const std::string& name) const {
        return {Operation::CreateDirectory{project / name}};
    }
    [[nodiscard]] Operation link(const std::string& name, const fs::path& target,
                                 std::optional<std::string> fallback = std::nullopt) const {
        return {Operation::Symlink{project / name, target, std::move(fallback)}};
    }
    [[nodiscard]] std::string refused(const std::string& name) const {
        return "Refused to replace a non-managed file at " + at(name);
    }
    [[nodiscard]] std::string changed(const std::string& name) const {
        return "Changed since the plan was made; left untouched, running again takes it up: " + at(name);
    }
    [[nodiscard]] std::string linkReplaced(const std::string& name) const {
        return "Replaced the link at " + at(name) + " by a file; what it led to is untouched.";
    }

    TemporaryDirectory directory;
    fs::path project = directory / "project";
    fs::path outside = directory / "outside";
    const WriteCondition noUserFile{WriteCondition::NoUserFile{}};
    [[nodiscard]] static WriteCondition sameText(std::optional<std::string> text) {
        return {WriteCondition::SameText{std::move(text)}};
    }
};

TEST_F(MaterializationExecutorTests, ASecondRunFindsAllInLineAndTouchesNothing) {
    const std::vector<Operation> plan = {makeDirectory(".claude/agents"),
                                         write(".claude/agents/a.md", managedLine, noUserFile),
                                         write("new/deep/b.md", "b", sameText(std::nullopt)), write("c", ""),
                                         link("links/d", project / "c", managedLine)};
    const Names paths = {at(".claude/agents"), at(".claude/agents/a.md"), at("new/deep/b.md"), at("c"),
                         at("links/d")};
    EXPECT_EQ(preview(plan), (MaterializationExecutor::Outcome{paths, {}, {}, {}}));
    EXPECT_EQ(entryCount(project), 0U);
    EXPECT_EQ(apply(plan), (MaterializationExecutor::Outcome{paths, {}, {}, {}}));
    EXPECT_EQ(content("new/deep/b.md"), "b");
    EXPECT_EQ(fs::read_symlink(project / "links/d"), project / "c");

    EXPECT_TRUE(holdsInForkedChild([&] {
        const auto before = sightOf(project / "new/deep/b.md");
        const auto parentBefore = sightOf(project / "new/deep");
        // Nothing is even opened for writing.
        limitFileSize(0);
        for (const long call :
             {SYS_renameat, SYS_renameat2, SYS_unlinkat, SYS_symlinkat, SYS_mkdirat, SYS_fchmod})
            if (!refuseSystemCall(call, EIO)) return false;
        return apply(plan) == MaterializationExecutor::Outcome{{}, paths, {}, {}} &&
               sightOf(project / "new/deep/b.md") == before && sightOf(project / "new/deep") == parentBefore;
    }));
}

TEST_F(MaterializationExecutorTests, ADirectoryByALinkWithinTheProjectServes) {
    fs::create_directories(project / "real/skill");
    fs::create_directory_symlink("real", project / "inside");
    fs::create_directory_symlink(outside, project / "way out");
    const std::vector<Operation> plan = {makeDirectory("inside"), makeDirectory("inside/skill"),
                                         makeDirectory("inside/new"), makeDirectory("way out")};
    for (const auto& outcome : {preview(plan), apply(plan)}) {
        EXPECT_EQ(outcome.skipped, (Names{at("inside"), at("inside/skill")}));
        EXPECT_EQ(outcome.failed, (Names{at("inside/new"), at("way out")}));
    }
    EXPECT_EQ(entryCount(project / "real"), 1U);
}

TEST_F(MaterializationExecutorTests, APreviewForeseesWhatStandsInTheWay) {
    put("file", "mine");
    fs::create_directory(project / "closed");
    fs::create_symlink("file", project / "l");
    const std::vector<Operation> plan = {
        makeDirectory("file/agents"), write("file/agents/a.md", managedLine, noUserFile),
        write("closed/new/b.md", "b"), write("l", "c", noUserFile), link("closed/d", "c")};
    const Names onTheWay = {at("file/agents"), at("file/agents/a.md")};
    auto outcome = preview(plan);
    EXPECT_EQ(outcome.applied, (Names{at("closed/new/b.md"), at("l"), at("closed/d")}));
    EXPECT_EQ(outcome.failed, onTheWay);
    EXPECT_EQ(outcome.notes.back(),
              "Would replace the link at " + at("l") + " by a file; what it leads to is untouched.");
    if (::geteuid() == 0) {
        for (const auto& path : {directory.path(), project, project / "closed"})
            ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    }
    EXPECT_TRUE(holdsInForkedChild([&] {
        if (!dropPrivileges()) return false;
        ::chmod(at("closed").c_str(), 0500);
        const bool isForeseen = preview(plan).failed == Names{at("file/agents"), at("file/agents/a.md"),
                                                              at("closed/new/b.md"), at("closed/d")};
        ::chmod(at("closed").c_str(), 0700);
        return isForeseen;
    }));
    EXPECT_EQ(entryCount(project), 3U);
}

TEST_F(MaterializationExecutorTests, CopiesThePlansNotesAndGoesOnPastFailures) {
    put("mine", "mine");
    const auto root = RootDirectory::open(project).value();
    const auto outcome = MaterializationExecutor(root).apply(
        {"Codex", {link("mine", "x"), write("after", "1")}, {"first", "second"}});
    EXPECT_EQ(outcome, (MaterializationExecutor::Outcome{
                           {at("after")}, {}, {at("mine")}, {"first", "second", refused("mine")}, "Codex"}));
    EXPECT_EQ(content("mine"), "mine");
}

TEST_F(MaterializationExecutorTests, ReplacesAFileOnlyUnderItsCondition) {
    using Text = std::optional<std::string>;
    enum class Result { applied, skipped, refused, changed };
    const Text none;
    const std::string broken = "\xFF";
    const struct {
        const char* what;
        Text before;
        WriteCondition condition;
        Result result;
    } cases[] = {{"always, new", none, {}, Result::applied},
                 {"always, a person's", "mine", {}, Result::applied},
                 {"no user file, new", none, noUserFile, Result::applied},
                 {"no user file, generated", managedLine + "old", noUserFile, Result::applied},
                 {"no user file, a person's", "mine", noUserFile, Result::refused},
                 {"no user file, no text", broken + "\n" + managedLine, noUserFile, Result::refused},
                 {"no user file, unchanged", "contents", noUserFile, Result::skipped},
                 {"no user file, same length", "CONTENTS", noUserFile, Result::refused},
                 {"same text", "mine", sameText("mine"), Result::applied},
                 {"same text, still none", none, sameText(none), Result::applied},
                 {"same text, edited", "mine, edited", sameText("mine"), Result::changed},
                 {"same text, emptied", "", sameText("mine"), Result::changed},
                 {"same text, appeared", "mine", sameText(none), Result::changed},
                 {"same text, appeared empty", "", sameText(none), Result::changed},
                 {"same text, removed", none, sameText("mine"), Result::changed},
                 {"same text, no text", broken, sameText(none), Result::refused},
                 {"same text, unchanged", "contents", sameText("mine"), Result::skipped}};
    for (const auto& each : cases) {
        fs::remove(project / "f");
        if (each.before) put("f", *each.before);
        const auto outcome = apply({write("f", "contents", each.condition)});
        const Names path = {at("f")};
        switch (each.result) {
            case Result::applied:
                EXPECT_EQ(outcome, (MaterializationExecutor::Outcome{path, {}, {}, {}})) << each.what;
                EXPECT_EQ(content("f"), "contents") << each.what;
                break;
            case Result::skipped:
                EXPECT_EQ(outcome, (MaterializationExecutor::Outcome{{}, path, {}, {}})) << each.what;
                break;
            default:
                EXPECT_EQ(outcome,
                          (MaterializationExecutor::Outcome{
                              {}, {}, path, {each.result == Result::refused ? refused("f") : changed("f")}}))
                    << each.what;
                EXPECT_EQ(content("f"), each.before.value_or("(unreadable)")) << each.what;
        }
    }
    EXPECT_EQ(entryCount(project), 1U);
}

TEST_F(MaterializationExecutorTests, AWriteReplacesALinkAndNeverWhatItLeadsTo) {
    ASSERT_TRUE(writeFileAtomically(outside / "mine", "mine"));
    fs::create_directory(project / "in");
    put("in/mine", "mine");
    put("in/broken", "\xFF");
    using Text = std::optional<std::string>;
    const struct {
        const char* target;
        WriteCondition condition;
        std::string note;
    } cases[] = {{"in/mine", {}, {}},
                 {"in/mine", noUserFile, {}},
                 {"in/mine", sameText("mine"), {}},
                 {"in/mine", sameText("contents"), changed("l")},
                 {"in/mine", sameText(Text()), changed("l")},
                 {"in/none", sameText(Text()), {}},
                 {"in/none", sameText("mine"), changed("l")},
                 {"l", {}, {}},
                 {"l", noUserFile, {}},
                 {"l", sameText(Text()), {}},
                 {"in", noUserFile, {}},
                 {"in", sameText(Text()), refused("l")},
                 {"in/broken", sameText(Text()), refused("l")},
                 {"../outside/mine", noUserFile, {}},
                 // What lies outside is not even looked at.
                 {"../outside/mine", sameText("mine"), refused("l")}};
    for (const auto& each : cases) {
        fs::remove(project / "l");
        fs::create_symlink(each.target, project / "l");
        // Not even when the text is the wanted one already.
        const std::string contents = std::string(each.target).ends_with("mine") ? "mine" : "contents";
        const auto outcome = apply({write("l", contents, each.condition)});
        if (each.note.empty()) {
            EXPECT_EQ(outcome, (MaterializationExecutor::Outcome{{at("l")}, {}, {}, {linkReplaced("l")}}))
                << each.target;
            EXPECT_FALSE(fs::is_symlink(project / "l"));
            EXPECT_EQ(content("l"), contents);
        } else {
            EXPECT_EQ(outcome, (MaterializationExecutor::Outcome{{}, {}, {at("l")}, {each.note}}))
                << each.target;
            EXPECT_EQ(fs::read_symlink(project / "l"), each.target);
        }
    }
    EXPECT_EQ(readFile(outside / "mine", 100), "mine");
    EXPECT_EQ(entryCount(outside), 1U);
    EXPECT_EQ(entryCount(project), 2U);
}

TEST_F(MaterializationExecutorTests, LinksReplaceLinksAndGeneratedFilesOnly) {
    put("generated", managedLine);
    put("mine", "mine");
    put("broken", "\xFF");
    fs::create_directory(project / "directory");
    fs::create_symlink("other", project / "link");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    const auto outcome =
        apply({link("generated", "t"), link("link", "t"), link("mine", "t"), link("broken", "t"),
               link("directory", "t"), link("fifo", "t"), link("new/one", "t"), link("link", "t")});
    EXPECT_EQ(outcome, (MaterializationExecutor::Outcome{
                           {at("generated"), at("link"), at("new/one")},
                           {at("link")},
                           {at("mine"), at("broken"), at("directory"), at("fifo")},
                           {refused("mine"), refused("broken"), refused("directory"), refused("fifo")}}));
    for (const auto* name : {"generated", "link", "new/one"})
        EXPECT_EQ(fs::read_symlink(project / name), "t");
    EXPECT_EQ(content("mine"), "mine");
}

TEST_F(MaterializationExecutorTests, WhereLinksCannotBeMadeACopyIs) {
    put("source", "source text");
    put("managed", managedLine);
    fs::create_symlink("x", project / "link");
    EXPECT_TRUE(holdsInForkedChild([&] {
        if (!refuseSystemCall(SYS_symlinkat, EPERM)) return false;
        const std::vector<Operation> plan = {link("managed", "source", managedLine + "copy"),
                                             link("d/copied", project / "source"), link("beside", "source"),
                                             link("link", "source", managedLine), link("none", "missing")};
        const MaterializationExecutor::Outcome expected = {
            {at("managed"), at("d/copied"), at("beside"), at("link")},
            {},
            {at("none")},
            {"Symlink unsupported here; wrote a managed copy instead: " + at("managed"),
             "Symlink unsupported here; copied source content: " + at("d/copied"),
             "Symlink unsupported here; copied source content: " + at("beside"), linkReplaced("link"),
             "Symlink unsupported here; wrote a managed copy instead: " + at("link"),
             "Could not read " + at("missing") + ": No such file or directory"}};
        return apply(plan) == expected && content("managed") == managedLine + "copy" &&
               content("d/copied") == "source text" && content("link") == managedLine &&
               apply({plan.front()}) == MaterializationExecutor::Outcome{{}, {at("managed")}, {}, {}};
    }));
    EXPECT_EQ(entryCount(project), 5U);
}

TEST_F(MaterializationExecutorTests, NothingIsWrittenOutsideOrThroughALink) {
    fs::create_directory(project / "real");
    fs::create_symlink(outside, project / "out");
    fs::create_symlink("real", project / "in");
    fs::create_symlink("loop", project / "loop");
    const std::string elsewhere = (outside / "f").native();
    const auto outsideNote = "Refused to write outside the project: ";
    const auto linkNote = "Refused to follow a link on the way to: ";
    for (const auto& path : {elsewhere, at("../outside/f"), at("real/../../outside/f"), std::string("f")}) {
        const Names paths = {path, path, path};
        const std::string note = outsideNote + path;
        EXPECT_EQ(apply({{Operation::CreateDirectory{path}},
                         {Operation::WriteFile{path, "x"}},
                         {Operation::Symlink{path, "t", "x"}}}),
                  (MaterializationExecutor::Outcome{{}, {}, paths, {note, note, note}}));
    }
    for (const auto* name : {"out/f", "in/f", "loop/f", "out/a/f"}) {
        const Names paths = {at(name), at(name), at(name)};
        const std::string note = linkNote + at(name);
        EXPECT_EQ(apply({makeDirectory(name), write(name, "x"), link(name, "t", "x")}),
                  (MaterializationExecutor::Outcome{{}, {}, paths, {note, note, note}}));
    }
    EXPECT_EQ(apply({makeDirectory("out")}),
              (MaterializationExecutor::Outcome{{}, {}, {at("out")}, {linkNote + at("out")}}));
    EXPECT_EQ(entryCount(outside), 0U);
    EXPECT_EQ(entryCount(project / "real"), 0U);
    EXPECT_EQ(entryCount(project), 4U);
}

TEST_F(MaterializationExecutorTests, TellsTheSystemsReasonAndCompletesTheNextTime) {
    put("file", "mine");
    fs::create_directory(project / "taken");
    ASSERT_EQ(::mkfifo(at("fifo").c_str(), 0600), 0);
    EXPECT_EQ(
        apply({write("taken", "x"), write("file/below", "x"), makeDirectory("file"), write("fifo", "x")}),
        (MaterializationExecutor::Outcome{
            {},
            {},
            {at("taken"), at("file/below"), at("file"), at("fifo")},
            {"Could not write " + at("taken") + ": Is a directory",
             "Could not write " + at("file/below") + ": Not a directory",
             "Could not create " + at("file") + ": Not a directory", refused("fifo")}}));

    const std::string large(5000, 'x');
    EXPECT_TRUE(holdsInForkedChild([&] {
        limitFileSize(1000);
        return apply({write("large", large), write("small", "x")}) ==
               MaterializationExecutor::Outcome{
                   {at("small")}, {}, {at("large")}, {"Could not write " + at("large") + ": File too large"}};
    }));
    EXPECT_EQ(apply({write("large", large), write("small", "x")}),
              (MaterializationExecutor::Outcome{{at("large")}, {at("small")}, {}, {}}));
    EXPECT_EQ(entryCount(project), 5U);
}

TEST_F(MaterializationExecutorTests, ADirectoryWithoutRightsFailsAloneAndIsCompletedLater) {
    fs::create_directory(project / "locked");
    put("locked/old", managedLine);
    fs::create_directory(project / "hidden");
    put("hidden/old", "mine");
    if (::geteuid() == 0) {
        for (const auto& path : {directory.path(), project, project / "locked", project / "hidden",
                                 project / "locked/old", project / "hidden/old"})
            ASSERT_EQ(::chown(path.c_str(), nobody, nobody), 0);
    }
    EXPECT_TRUE(holdsInForkedChild([&] {
        if (!dropPrivileges()) return false;
        ::chmod(at("locked").c_str(), 0500);
        ::chmod(at("hidden").c_str(), 0);
        put("unreadable", managedLine);
        ::chmod(at("unreadable").c_str(), 0);
        const std::vector<Operation> plan = {
            write("first", "1"),        write("locked/old", managedLine + "new", noUserFile),
            makeDirectory("locked/d"),  write("hidden/old", "new"),
            link("locked/l", "t", "x"), write("unreadable", managedLine + "new", noUserFile),
            write("last", "2")};
        const auto denied = [&](const char* attempt, const char* name) {
            return "Could not " + std::string(attempt) + ' ' + at(name) + ": Permission denied";
        };
        const MaterializationExecutor::Outcome expected = {
            {at("first"), at("last")},
            {},
            {at("locked/old"), at("locked/d"), at("hidden/old"), at("locked/l"), at("unreadable")},
            {denied("write", "locked/old"), denied("create", "locked/d"), denied("write", "hidden/old"),
             denied("write", "locked/l"), refused("unreadable")}};
        const bool asExpected = apply(plan) == expected;
        for (const auto* name : {"locked", "hidden", "unreadable"}) ::chmod(at(name).c_str(), 0700);
        return asExpected && content("locked/old") == managedLine && content("hidden/old") == "mine" &&
               apply(plan).failed.empty() && content("locked/old") == managedLine + "new" &&
               fs::is_symlink(project / "locked/l") && apply(plan).applied.empty();
    }));
}

TEST_F(MaterializationExecutorTests, AParentThatBecomesALinkMeanwhileLetsNothingOut) {
    fs::create_directory(project / "real");
    fs::create_symlink(outside, project / "swap");
    const auto walking = RootDirectoryAccess::openWalking(project);
    const auto asking = RootDirectory::open(project).value();
    std::atomic<bool> done = false;
    std::thread swapper([&] {
        const auto real = at("real");
        const auto swap = at("swap");
        while (!done) ::renameat2(AT_FDCWD, real.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE);
    });
    std::size_t applied = 0;
    std::size_t failed = 0;
    const auto start = std::chrono::steady_clock::now();
    const auto isOver = [&] {
        const auto passed = std::chrono::steady_clock::now() - start;
        return passed > std::chrono::milliseconds(applied > 0 && failed > 0 ? 400 : 10'000);
    };
    for (int round = 0; !isOver(); ++round) {
        const auto text = managedLine + std::to_string(round);
        const MaterializationPlan plan = {"Claude Code",
                                          {makeDirectory("real/a"), write("real/a/f", text, noUserFile),
                                           write("real/g", text, noUserFile), link("real/l", text, text)},
                                          {}};
        const auto outcome = MaterializationExecutor(round % 2 == 0 ? walking : asking).apply(plan);
        applied += outcome.applied.size();
        failed += outcome.failed.size();
        EXPECT_EQ(outcome.notes.size(), outcome.failed.size());
    }
    done = true;
    swapper.join();
    EXPECT_EQ(entryCount(outside), 0U);
    EXPECT_GT(applied, 0U);
    EXPECT_GT(failed, 0U);
}

TEST_F(MaterializationExecutorTests, AFileThatAppearsAtTheLastMomentStays) {
    constexpr int rounds = 2000;
    std::atomic<int> begun = 0;
    std::atomic<int> ended = 0;
    std::atomic<bool> isMine = false;
    std::atomic<bool> done = false;
    std::thread person([&] {
        for (int round = 1; round <= rounds; ++round) {
            while (begun < round && !done) std::this_thread::yield();
            if (done) return;
            for (int i = 0; i < round % 50; ++i) std::this_thread::yield();
            const FileDescriptor file(::open(at("f").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
            isMine = file.isOpen() && ::write(file.number(), "mine", 4) == 4;
            ended = round;
        }
    });
    const auto root = RootDirectory::open(project).value();
    const MaterializationPlan plan = {"Codex", {write("f", "ours", sameText(std::nullopt))}, {}};
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (int round = 1; round <= rounds && (round < 10 || std::chrono::steady_clock::now() < end); ++round) {
        fs::remove(project / "f");
        begun = round;
        const bool isRace = round % 5 != 0;
        while (!isRace && ended < round) std::this_thread::yield();
        const auto outcome = MaterializationExecutor(root).apply(plan);
        while (ended < round) std::this_thread::yield();
        EXPECT_EQ(content("f"), isMine ? "mine" : "ours");
        EXPECT_EQ(outcome.applied.empty(), isMine);
        EXPECT_TRUE(isMine || isRace);
    }
    done = true;
    person.join();
}

}  // namespace
}  // namespace tarvo
