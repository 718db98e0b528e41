#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <set>

#include "GitGround.hpp"
#include "Worktrees/GitPaths.hpp"
#include "Worktrees/WorktreeIncludeMatcher.hpp"

namespace tarvo {
namespace {

WorktreeIncludeMatcher matcherOf(const std::string& text) {
    auto matcher = WorktreeIncludeMatcher::parse(text);
    EXPECT_TRUE(matcher) << (matcher ? "" : matcher.error());
    return matcher.value_or(WorktreeIncludeMatcher{});
}

// Every pattern is tried on every path, here and by git; where both agree nothing else needs to be said.
// What they are known to differ in is listed, and has to differ.
TEST(WorktreeIncludeMatcherTests, MatchesAsGitDoesButForTheListedDifferences) {
    const std::vector<std::string> paths{"a",      "b.env",        ".env",    "d/.env",   "d/e/.env", "x1",
                                         "x2",     "d/x1",         "d/e/f",   "d/f",      "f",        "[a]",
                                         "a+b(c)", "a\\b",         "#lead",   "\xC3\xA9", "a/..b",    "ab",
                                         "a^",     "deep/a/b/c.t", "d/e/g.t", "g.t",      "!x"};
    const std::vector<std::string> patterns{
        ".env", "/.env",   "*.env",  "x?",     "x[12]",        "x[!1]", "x[^1]",
        "d/*",  "d/**",    "**/f",   "d/**/f", "d/e/",         "/d",    "a+b(c)",
        "a\\b", "\\#lead", "#lead",  "?",      "[[]a]",        "[]a]",  "[a",
        "a*",   "a**",     "**/*.t", "x[1-2]", "x[[:digit:]]", "*",     "*.t\n!g.t",
        "d/e",  "a[^]]",   "x[2-1]", "a**b",   "d**f",         "\\!x",  "e"};
    const std::set<std::pair<std::string, std::string>> differences{
        // "**/" asks for a directory where git is content without one.
        {"**/f", "f"},
        {"d/**/f", "d/f"},
        {"**/*.t", "g.t"},
        // "!" in front of a class is a member of it.
        {"x[!1]", "x2"},
        {"x[!1]", "d/x1"},
        {"x[!1]", "x1"},
        // A backslash is a character of the name.
        {"a\\b", "a\\b"},
        {"a\\b", "ab"},
        {"\\#lead", "#lead"},
        {"\\!x", "!x"},
        // "?" is a character, to git a byte.
        {"?", "\xC3\xA9"},
        // A range that runs backwards makes a class of nothing, to git its first character.
        {"x[2-1]", "x2"},
    };
    GitGround ground;
    std::set<std::pair<std::string, std::string>> found;
    for (const auto& pattern : patterns) {
        ground.write(".git/info/exclude", pattern + "\n");
        const auto matcher = matcherOf(pattern);
        std::string input;
        for (const auto& path : paths) input += "./" + path + '\0';
        const auto asked = runProcess({.arguments = {"git", "check-ignore", "--no-index", "-z", "--stdin"},
                                       .workingDirectory = ground.repository,
                                       .standardInput = input});
        ASSERT_TRUE(asked);
        std::set<std::string> ignored;
        for (const auto path : splitAtNul(asked->standardOutput)) ignored.emplace(path.substr(2));
        for (const auto& path : paths) {
            const bool byGit = ignored.count(path) != 0;
            // A file below a directory that matches comes with it, in git and in a copy.
            bool byUs = matcher.matches(path, false);
            for (auto parent = std::filesystem::path(path).parent_path(); !parent.empty();
                 parent = parent.parent_path())
                byUs = byUs || matcher.matches(parent.native(), true);
            if (byUs != byGit) found.insert({pattern, path});
        }
    }
    for (const auto& each : found)
        EXPECT_TRUE(differences.count(each)) << each.first << " on " << each.second;
    for (const auto& each : differences)
        EXPECT_TRUE(found.count(each)) << each.first << " on " << each.second;
}

TEST(WorktreeIncludeMatcherTests, TheLastRuleWinsAndLiteralsAreKnown) {
    const auto matcher = matcherOf("# comment\n\n  *.env  \n!/keep.env\nconfig/\n/local/file\r\n!\n/\n");
    EXPECT_EQ(matcher.rules.size(), 4U);
    EXPECT_TRUE(matcher.requiresTreeWalk);
    EXPECT_EQ(matcher.literalPaths, (std::vector<std::string>{"config", "local/file"}));
    EXPECT_TRUE(matcher.matches("/d/a.env/", false));
    EXPECT_FALSE(matcher.matches("keep.env", false));
    EXPECT_TRUE(matcher.matches("d/keep.env", false));
    EXPECT_FALSE(matcher.matches("config", false));
    EXPECT_TRUE(matcher.matches("config", true));
    EXPECT_FALSE(matcherOf("a\nb/c\n").requiresTreeWalk);
    // Broken characters in a path meet "?" as one each and end nothing.
    EXPECT_TRUE(
        matcherOf("a?b").matches("a\xFF"
                                 "b",
                                 false));
}

TEST(WorktreeIncludeMatcherTests, HostileFilesAreRefusedOrMatchedInReasonableSteps) {
    using Matcher = WorktreeIncludeMatcher;
    EXPECT_FALSE(Matcher::parse(std::string(Matcher::maxBytes + 1, '\n')));
    EXPECT_NE(Matcher::parse("a\n" + std::string(Matcher::maxPatternBytes + 1, '*')).error().find("line 2"),
              std::string::npos);
    std::string many;
    for (std::size_t i = 0; i <= Matcher::maxPatterns; ++i) many += "p\n";
    EXPECT_FALSE(Matcher::parse(many));
    // What a backtracking expression would need longer than anybody lives for.
    std::string stars;
    for (int i = 0; i < 300; ++i) stars += "*a";
    EXPECT_FALSE(matcherOf(stars + "b").matches(std::string(4000, 'a'), false));
    std::string deep;
    for (int i = 0; i < 200; ++i) deep += "**/a";
    std::string path;
    for (int i = 0; i < 1000; ++i) path += "a/";
    EXPECT_FALSE(matcherOf(deep + "b").matches(path + "c", false));
}

TEST(WorktreeIncludedFilesTests, OnlyIgnoredFilesComeAlongAndNothingIsOverwritten) {
    GitGround ground;
    ground.write(".gitignore", "*.env\nsecrets/\n/-odd\n:colon\nq*\nlink*\nnested/\n.fennimark/worktrees/\n");
    ground.write("tracked.env", "tracked\n");
    ground.git("add -f tracked.env");
    ground.commit("base");
    ground.write("tracked.env", "edited\n");
    ground.write("a.env", "a");
    ground.write("d/b.env", "b");
    ground.write("secrets/deep/key", "k");
    ground.write("-odd", "o");
    ground.write(":colon", "c");
    ground.write("q\"uo\\te\n\xC3\xA9", "q");
    ground.write("notignored.txt", "n");
    ground.write("nested/x.env", "x");
    ground.git("init -q nested");
    ground.shell(
        "chmod 600 a.env; ln -s a.env link-in; ln -s /etc/hostname link-out; ln -s ../.. d/link-up; "
        "mkfifo q-fifo; ln -s /etc link-etc");
    ground.write(
        ".fennimark/worktree-include",
        "*.env\nsecrets\n-odd\n:colon\nq*\nnotignored.txt\nlink*\nnested/x.env\n../outside\n.git/config\n"
        ".fennimark/worktrees\nlink-etc/hostname\n");
    const auto first = ground.service.create("first", ground.repository);
    ASSERT_TRUE(first) << first.error().message();
    const auto made = ground.service.create("second", ground.repository);
    ASSERT_TRUE(made) << made.error().message();
    const auto at = made->worktree.path;
    EXPECT_EQ(made->files.copied, (std::vector<std::string>{"-odd", ":colon", "a.env", "d/b.env", "link-in",
                                                            "q\"uo\\te\n\xC3\xA9", "secrets/deep/key"}));
    EXPECT_EQ(made->files, first->files);
    EXPECT_EQ(GitGround::read(at / "tracked.env"), "tracked\n");
    EXPECT_EQ(GitGround::read(at / "secrets/deep/key"), "k");
    EXPECT_EQ(std::filesystem::read_symlink(at / "link-in"), "a.env");
    struct stat status {};
    ASSERT_EQ(::stat((at / "a.env").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_FALSE(std::filesystem::exists(at / ".fennimark/worktrees"));

    std::map<std::string, std::string> skipped;
    for (const auto& each : made->files.skipped) skipped[each.path] = each.reason;
    EXPECT_EQ(skipped["../outside"], "it leads out of the repository");
    EXPECT_EQ(skipped[".git/config"], "it is git's own");
    EXPECT_EQ(skipped["nested/x.env"], "it belongs to a repository of its own");
    EXPECT_EQ(skipped["link-out"], "it is a link that leads out of the repository");
    EXPECT_EQ(skipped["link-etc/hostname"], "a link or a file stands on the way to it");
    EXPECT_EQ(skipped["q-fifo"], "it is no file");
}

TEST(WorktreeIncludedFilesTests, AnIncludeFileThatCannotBeUsedStopsBeforeAnythingIsMade) {
    GitGround ground;
    ground.write(".fennimark/worktree-include",
                 std::string(WorktreeIncludeMatcher::maxPatternBytes + 1, 'x'));
    const auto made = ground.service.create("a", ground.repository);
    ASSERT_FALSE(made);
    EXPECT_NE(made.error().message().find("line 1 is longer than"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(ground.repository / ".fennimark/worktrees"));
    EXPECT_FALSE(std::filesystem::exists(ground.repository / ".gitignore"));
}

TEST(GitPathsTests, QuotedPathsAreReadBack) {
    EXPECT_EQ(unquotedGitPath("plain \xC3\xA9"), "plain \xC3\xA9");
    EXPECT_EQ(unquotedGitPath(R"("a\"b\\c\td\303\251")"), "a\"b\\c\td\xC3\xA9");
    for (const char* broken : {"\"", "\"a", "\"a\\\"", "\"a\"b", "\"\\12\"", "\"\\999\""})
        EXPECT_FALSE(unquotedGitPath(broken)) << broken;
}

}  // namespace
}  // namespace tarvo
