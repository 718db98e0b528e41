#include "TarvoHost/ProjectScaffolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "Configuration/FennimarkScaffold.hpp"
#include "Platform/Files.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

class ProjectScaffolding : public testing::Test {
  protected:
    void put(const std::filesystem::path& name, std::string_view text) {
        ASSERT_TRUE(createDirectories((directory / name).parent_path()));
        ASSERT_TRUE(writeFileAtomically(directory / name, text));
    }
    std::string text(const std::filesystem::path& name) {
        return readFile(directory / name, 1 << 20).value_or("(unreadable)");
    }

    TemporaryDirectory directory;
    RootDirectory root = RootDirectory::open(directory.path()).value();
    ProjectScaffolder scaffolder{root};
};

TEST_F(ProjectScaffolding, MakesAllOfItOnceAndThenNothing) {
    const auto survey = scaffolder.survey().value();
    EXPECT_FALSE(survey.exists);
    ASSERT_TRUE(scaffolder.create(survey));
    EXPECT_EQ(text(".fennimark/.gitignore"), FennimarkScaffold::gitignoreTemplate);
    EXPECT_EQ(text(".fennimark/settings.json"), "{}\n");
    for (const auto* name : {"agents", "skills", "memory", "hooks"})
        EXPECT_TRUE(directoryExists(directory / ".fennimark" / name)) << name;
    EXPECT_EQ(scaffolder.survey().value(), (ProjectScaffolder::Survey{true, {}, {}}));
}

TEST_F(ProjectScaffolding, LeavesWhatExistsAlsoWhenItCameWhileAPersonWasAsked) {
    put(".fennimark/settings.json", "{\"mine\": 1}");
    put(".fennimark/.gitignore", "*.log\n");
    const auto survey = scaffolder.survey().value();
    EXPECT_TRUE(survey.exists);
    ASSERT_EQ(survey.warnings.size(), 1U);
    EXPECT_NE(survey.warnings.front().find("does not ignore settings.local.json"), std::string::npos);
    put(".fennimark/rules.md", "written meanwhile");
    ASSERT_TRUE(scaffolder.create(survey));
    EXPECT_EQ(text(".fennimark/settings.json"), "{\"mine\": 1}");
    EXPECT_EQ(text(".fennimark/.gitignore"), "*.log\n");
    EXPECT_EQ(text(".fennimark/rules.md"), "written meanwhile");
    EXPECT_TRUE(scaffolder.survey().value().missing.empty());
}

TEST_F(ProjectScaffolding, RefusesToWorkThroughALinkOrOverAFile) {
    const TemporaryDirectory elsewhere;
    std::filesystem::create_directory_symlink(elsewhere.path(), directory / ".fennimark");
    EXPECT_FALSE(scaffolder.survey());
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
    std::filesystem::remove(directory / ".fennimark");
    put(".fennimark/agents", "a file");
    const auto survey = scaffolder.survey();
    ASSERT_FALSE(survey);
    EXPECT_NE(survey.error().find("agents is no directory"), std::string::npos);
}

}  // namespace
}  // namespace tarvo
