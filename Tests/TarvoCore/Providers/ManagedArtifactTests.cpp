#include "Providers/ManagedArtifact.hpp"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "Configuration/FennimarkMarkers.hpp"

namespace tarvo {
namespace {

TEST(ManagedArtifactTests, OnlyALineThatBeginsWithTheHeaderMakesATextManaged) {
    const std::string header(FennimarkMarkers::managedHeader);
    for (const auto& text : {header, "---\nname: a\n---\n" + header + "\n", "a\r\n \t " + header,
                             "\t" + header, "not <!-- fennimark-managed here\n" + header,
                             std::string("<!-- fennimark-managed: regenerated from /a/b.md -->")})
        EXPECT_TRUE(ManagedArtifact::isManaged(text)) << text;
    for (const auto& text : {std::string(), std::string("fennimark-managed"), "> " + header, "x" + header,
                             std::string("<!--fennimark-managed"), std::string("<!-- fennimark:start -->"),
                             std::string("<!-- fennimark-\nmanaged")})
        EXPECT_FALSE(ManagedArtifact::isManaged(text)) << text;
    EXPECT_FALSE(ManagedArtifact::isManaged(std::nullopt));
}

struct KnownFiles final : FileSnapshot {
    std::map<std::filesystem::path, std::optional<std::string>> files;
    std::set<std::filesystem::path> links;

    bool fileExists(const std::filesystem::path& at) const override { return files.contains(at); }
    bool directoryExists(const std::filesystem::path&) const override { return false; }
    bool isSymlink(const std::filesystem::path& at) const override { return links.contains(at); }
    std::optional<std::string_view> readFile(const std::filesystem::path& at) const override {
        const auto found = files.find(at);
        if (found == files.end()) return std::nullopt;
        return found->second;
    }
};

TEST(ManagedArtifactTests, APersonsFileStaysAndALinkDoesNot) {
    using ManagedArtifact::Disposition;
    KnownFiles disk;
    disk.files = {{"/managed", std::string(FennimarkMarkers::managedHeader)},
                  {"/own", "mine"},
                  {"/link", "mine"},
                  {"/unreadable", std::nullopt}};
    disk.links = {"/link"};
    EXPECT_EQ(ManagedArtifact::disposition("/missing", disk), Disposition::create);
    EXPECT_EQ(ManagedArtifact::disposition("/managed", disk), Disposition::overwriteManaged);
    EXPECT_EQ(ManagedArtifact::disposition("/own", disk), Disposition::skipUserFile);
    EXPECT_EQ(ManagedArtifact::disposition("/link", disk), Disposition::overwriteManaged);
    EXPECT_EQ(ManagedArtifact::disposition("/unreadable", disk), Disposition::skipUserFile);
}

}  // namespace
}  // namespace tarvo
