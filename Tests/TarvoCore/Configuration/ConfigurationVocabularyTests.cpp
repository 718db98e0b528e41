#include <gtest/gtest.h>

#include "Configuration/FennimarkLayer.hpp"
#include "Configuration/ResolutionDiagnostic.hpp"
#include "Configuration/ResolvedProse.hpp"
#include "Configuration/ResolvedSettings.hpp"

namespace tarvo {
namespace {

TEST(ResolutionTierTests, StoredRanksLeadBackToTheirTiers) {
    const std::pair<ResolutionTier, std::string_view> labels[] = {
        {ResolutionTier::orgManaged, "Org-managed"},
        {ResolutionTier::projectLocal, "Project-local"},
        {ResolutionTier::personal, "Personal"},
        {ResolutionTier::builtin, "Built-in"},
    };
    std::int64_t rank = 0;
    for (const auto& [tier, text] : labels) {
        EXPECT_EQ(resolutionTier(rank++), tier);
        EXPECT_EQ(label(tier), text);
    }
    EXPECT_EQ(resolutionTier(4), std::nullopt);
    EXPECT_EQ(resolutionTier(-1), std::nullopt);
    EXPECT_EQ(resolutionTier(256), std::nullopt) << "not cut to a byte";
    EXPECT_LT(ResolutionTier::orgManaged, ResolutionTier::builtin);
}

TEST(ResolvedProseTests, SegmentsAreJoinedByTwoLineFeedsThatCount) {
    const ResolvedProse prose{{{std::string(20'000, 'a'), {}}, {std::string(20'000, 'b'), {}}}};
    EXPECT_EQ(prose.byteCount(), 40'002U);
    EXPECT_EQ(prose.joined(), std::string(20'000, 'a') + "\n\n" + std::string(20'000, 'b'));
    EXPECT_EQ(ResolvedProse{}.byteCount(), 0U);
    EXPECT_EQ(ResolvedProse{}.joined(), "");
    EXPECT_EQ((ResolvedProse{{{"", {}}, {"ü", {}}}}.joined()), "\n\nü") << "an empty file still adds to it";
}

TEST(ResolvedSettingsTests, EmptySettingsAreAnObject) {
    EXPECT_EQ(ResolvedSettings::empty().values, JSONValue(JSONObject{}));
    EXPECT_TRUE(ResolvedSettings::empty().provenance.empty());
}

TEST(ResolutionDiagnosticTests, WordsStandOnTheWire) {
    EXPECT_EQ(wireWord(ResolutionDiagnosticKind::unparseableSettings), "unparseableSettings");
    EXPECT_EQ(fromWireWord<ResolutionDiagnosticKind>("unreadableFile"),
              ResolutionDiagnosticKind::unreadableFile);
    EXPECT_EQ(fromWireWord<ResolutionSeverity>("warning"), ResolutionSeverity::warning);
    EXPECT_EQ(fromWireWord<ResolutionSeverity>("note"), std::nullopt);
}

}  // namespace
}  // namespace tarvo
