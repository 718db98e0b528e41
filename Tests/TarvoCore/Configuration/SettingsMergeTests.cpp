#include "Configuration/SettingsMerge.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

namespace tarvo {
namespace {

const Provenance lower{ResolutionTier::personal, "/home/settings.json", 0};
const Provenance upper{ResolutionTier::projectLocal, "/repo/settings.json", 1};

JSONValue settingsText(std::string_view text) {
    const auto value = JSONValue::parse(text);
    EXPECT_TRUE(value) << text;
    return value.value_or(JSONValue());
}

ResolvedSettings settings(const JSONValue& value, const Provenance& from) {
    ResolvedSettings all{value, {}};
    for (const auto& path : SettingsMerge::leafPaths(value)) all.provenance.insert_or_assign(path, from);
    return all;
}

TEST(SettingsMergeTests, ObjectsMergeAndAllElseIsReplaced) {
    struct Case {
        std::string_view base;
        std::string_view overlay;
        std::string_view merged;
        std::vector<std::string> fromBase;
        std::vector<std::string> fromOverlay;
    };
    const Case cases[] = {
        {R"({"a":[1],"z":0})", R"({"a":[2]})", R"({"a":[2],"z":0})", {"z"}, {"a"}},
        {R"({"a":{"b":{"c":1},"d":2}})", R"({"a":null})", R"({"a":null})", {}, {"a"}},
        {R"({"a":{"b":1}})", "3", "3", {}, {""}},
        {"3", R"({"a":{}})", R"({"a":{}})", {}, {"a"}},
        {R"({"a":{"b":1}})", R"({"a":{}})", R"({"a":{"b":1}})", {"a.b"}, {}},
        {R"({"a":{}})", R"({"a":{}})", R"({"a":{}})", {}, {"a"}},
        {"{}", "{}", "{}", {}, {}},
        {R"({"":{"x":1}})", R"({"":{"y":1}})", R"({"":{"x":1,"y":1}})", {"x"}, {"y"}},
        // A dot in a key reads like a nested path.
        {R"({"a":{"b":1},"a.b":2})", R"({"a":5})", R"({"a":5,"a.b":2})", {"a.b"}, {"a"}},
    };
    for (const auto& [base, overlay, merged, fromBase, fromOverlay] : cases) {
        const auto result =
            SettingsMerge::merge(settings(settingsText(base), lower), {settingsText(overlay), upper});
        EXPECT_EQ(result.values, settingsText(merged)) << base << overlay;
        std::map<std::string, Provenance> provenance;
        for (const auto& path : fromBase) provenance[path] = lower;
        for (const auto& path : fromOverlay) provenance[path] = upper;
        EXPECT_EQ(result.provenance, provenance) << base << overlay;
    }
}

TEST(SettingsMergeTests, PathsStartAtThePrefix) {
    const auto value = settingsText(R"({"b":[{"x":1}],"a":{"d":null,"c":{}}})");
    EXPECT_EQ(SettingsMerge::leafPaths(value), (std::vector<std::string>{"a.c", "a.d", "b"}));
    EXPECT_EQ(SettingsMerge::leafPaths(value, "p"), (std::vector<std::string>{"p.a.c", "p.a.d", "p.b"}));
    EXPECT_EQ(SettingsMerge::leafPaths(settingsText("{}")), std::vector<std::string>{""});
    const auto merged =
        SettingsMerge::merge({settingsText("{}"), {{"p", lower}}}, {settingsText("{}"), upper}, "p");
    EXPECT_EQ(merged.provenance, (std::map<std::string, Provenance>{{"p", upper}}));
}

/// Random values over few keys, so that they meet each other often. Keys with a dot or without a letter make
/// paths that several leaves share.
JSONValue randomValue(std::mt19937& random, int depth, bool withSharedPaths) {
    const auto kind = random() % 6;
    if (depth == 0 || kind < 2) return kind == 0 ? JSONValue() : JSONValue(random() % 100);
    if (kind == 2) return JSONArray{JSONValue(random() % 3)};
    constexpr const char* keys[] = {"a", "b", "c", "a.b", ""};
    JSONObject object;
    for (auto members = random() % 4; members > 0; --members)
        object.set(keys[random() % (withSharedPaths ? 5 : 3)],
                   randomValue(random, depth - 1, withSharedPaths));
    return object;
}

TEST(SettingsMergeTests, EveryLeafOfEveryMergeHasItsSourceAndNothingElseHas) {
    std::mt19937 random(7);
    for (int round = 0; round < 1000; ++round) {
        const bool withSharedPaths = round % 2 == 1;
        auto all = settings(randomValue(random, 4, withSharedPaths), lower);
        for (int layer = 0; layer < 3; ++layer) {
            const SettingsOverlay overlay{randomValue(random, 4, withSharedPaths),
                                          {upper.tier, upper.sourcePath, layer}};
            const auto before = all;
            all = SettingsMerge::merge(std::move(all), overlay);
            const auto leaves = SettingsMerge::leafPaths(all.values);
            std::set<std::string> unsourced(leaves.begin(), leaves.end());
            const auto said = SettingsMerge::leafPaths(overlay.value);
            for (const auto& [path, from] : all.provenance) {
                ASSERT_EQ(unsourced.erase(path), 1U) << path;
                if (withSharedPaths) continue;
                const bool isUpper = std::find(said.begin(), said.end(), path) != said.end();
                ASSERT_EQ(from, isUpper ? overlay.provenance : before.provenance.at(path)) << path;
            }
            // Where nothing at all is set there may be no source.
            const bool isNothing = all.values == JSONValue(JSONObject{});
            ASSERT_TRUE(isNothing || unsourced.empty())
                << before.values.serialized() << " + " << overlay.value.serialized();
            EXPECT_EQ(SettingsMerge::merge(all, overlay).values, all.values) << "twice is once";
        }
    }
}

TEST(SettingsMergeTests, TheDeepestTextThatCanBeReadMerges) {
    const std::size_t depth = JSONLimits().maxDepth;
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"k":)";
    const auto nested = [&](const char* leaf) { return settingsText(text + leaf + std::string(depth, '}')); };
    const auto merged = SettingsMerge::merge(settings(nested("1"), lower), {nested("2"), upper});
    EXPECT_EQ(merged.values, nested("2"));
    EXPECT_EQ(merged.provenance.begin()->first.size(), 2 * depth - 1);
    EXPECT_EQ(SettingsMerge::leafPathBytes(merged.values), 2 * depth - 1);
}

}  // namespace
}  // namespace tarvo
