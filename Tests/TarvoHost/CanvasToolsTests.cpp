#include "SampleIDs.hpp"
#include "TarvoHost/CanvasTools.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include "Canvas/Migration/CanvasEngineSelectionStore.hpp"
#include "RunningHost.hpp"
#include "TarvoHost/CanvasAnswers.hpp"

namespace tarvo {
namespace {

Json box(const std::string& id, double x, double y = 0) {
    return {{"id", id}, {"type", "rectangle"}, {"x", x}, {"y", y}, {"width", 100}, {"height", 50}};
}

Json note(const std::string& id, double x, double y, const std::string& text) {
    return {{"id", id}, {"type", "text"}, {"x", x}, {"y", y}, {"text", text}};
}

std::vector<std::string> idsOf(const Json& elements) {
    std::vector<std::string> ids;
    for (const auto& element : elements) ids.push_back(element.at("id"));
    return ids;
}

/// A running host with one canvas, which Ada made; Bob and Cy are agents beside her.
class CanvasToolsTests : public testing::TestWithParam<CanvasStorageEngine> {
  protected:
    CanvasToolsTests()
        : running({}, [](const HostPaths& paths) {
              EXPECT_TRUE(
                  saveState(paths.workspaces(), WorkspaceList{{{workspace, "Here", {1}}}, workspace}));
              writeRoster(paths, {agentNamed("Ada"), agentNamed("Bob"), agentNamed("Cy")});
              CanvasEngineSelection selection;
              selection.engine = GetParam();
              EXPECT_TRUE(CanvasEngineSelectionStore{paths.canvases()}.write(selection, workspace));
          }) {
        canvasID = running.agent("Ada").call("canvas_create", {{"title", "Plan"}}).value.at("id");
        revision = state("Ada").at("revision");
    }

    CallResult call(const std::string& agent, const std::string& tool, Json arguments) const {
        arguments.emplace("canvasId", canvasID);
        return running.agent(agent).call(tool, arguments);
    }
    Json answer(const std::string& agent, const std::string& tool, const Json& arguments) const {
        const auto result = call(agent, tool, arguments);
        EXPECT_TRUE(result.isOk()) << tool << arguments << result;
        return result.isOk() ? result.value : Json::object();
    }
    std::string refusal(const std::string& agent, const std::string& tool, const Json& arguments) const {
        const auto result = call(agent, tool, arguments);
        EXPECT_FALSE(result.isOk()) << tool << arguments << result;
        return result.refusal;
    }
    Json state(const std::string& agent, const Json& arguments = Json::object()) const {
        return answer(agent, "canvas_get_state", arguments);
    }
    Json element(const std::string& id) const {
        for (Json offset = 0; !offset.is_null();) {
            const auto page = state("Ada", {{"limit", CanvasAnswers::maxPageSize}, {"offset", offset}});
            for (const auto& each : page.at("elements")) {
                if (each.at("id") == id) return each;
            }
            offset = page.value("nextOffset", Json());
        }
        return nullptr;
    }

    static Json changing(Json arguments, std::int64_t expectedRevision) {
        arguments["reason"] = "because";
        arguments["expectedRevision"] = expectedRevision;
        return arguments;
    }
    /// A change at the revision that is there, which must land.
    Json change(const std::string& agent, const std::string& tool, const Json& arguments) {
        auto landed = answer(agent, tool, changing(arguments, revision));
        EXPECT_EQ(landed.value("status", ""), "applied") << landed;
        revision = landed.value("revision", revision);
        return landed;
    }
    Json draw(const std::vector<Json>& elements) {
        return change("Ada", "canvas_create_elements", {{"elements", elements}});
    }
    void grant(const std::string& agent, CanvasRole role) {
        running.ask({.operation = "canvas.grant", .agent = agent, .canvas = canvasID, .role = role});
        revision = state("Ada").at("revision");
    }
    void startAgain() {
        running.stop();
        ASSERT_EQ(running.start(), "");
    }

    RunningHost running;
    std::string canvasID;
    std::int64_t revision = 0;
};

INSTANTIATE_TEST_SUITE_P(Engines, CanvasToolsTests,
                         testing::Values(CanvasStorageEngine::snapshot, CanvasStorageEngine::eventLog),
                         [](const auto& tested) { return std::string(wireWord(tested.param)); });

/// What only canvases with a log have.
class CanvasLogToolsTests : public CanvasToolsTests {};
INSTANTIATE_TEST_SUITE_P(Engines, CanvasLogToolsTests, testing::Values(CanvasStorageEngine::eventLog));

TEST_P(CanvasToolsTests, ArgumentsThatAreUnknownMissingOrOfAnotherKindAreRefusedByName) {
    std::size_t count = 0;
    for (const auto& schema : CanvasTools::toolSchemas()) {
        SCOPED_TRACE(schema.name);
        const auto properties =
            Json::parse(JSONValue(schema.input.jsonObject()).serialized()).at("properties");
        EXPECT_NE(refusal("Ada", schema.name, {{"colour", "red"}}).find("There is no argument colour"),
                  std::string::npos);
        for (const auto& [name, property] : properties.items()) {
            const auto wrong = property.at("type") == "string" ? Json(7) : Json("seven");
            const auto words = refusal("Ada", schema.name, {{name, wrong}});
            EXPECT_EQ(words.find(name + " must be of type "), 0U) << words;
        }
        // Whatever comes first of what it needs is asked for.
        if (schema.input.required.size() > 1) {
            const auto words = refusal("Ada", schema.name, Json::object());
            EXPECT_TRUE(std::any_of(schema.input.required.begin(), schema.input.required.end(),
                                    [&](const auto& name) { return words.find(name) != std::string::npos; }))
                << words;
        }
        EXPECT_NE(refusal("Ada", schema.name, {{"canvasId", "none"}}).find("canvas_create"),
                  std::string::npos);
        ++count;
    }
    EXPECT_EQ(count, 13U);

    draw({box("a", 0), box("b", 300)});
    const Json ids{{"elementIds", {"a"}}};
    const struct {
        const char* tool;
        Json arguments;
        const char* words;
    } cases[] = {
        {"canvas_create_elements", {{"elements", Json::array()}, {"reason", "r"}}, "at least one"},
        {"canvas_create_elements", {{"elements", Json(501, box("x", 0))}, {"reason", "r"}}, "you passed 501"},
        {"canvas_create_elements", {{"elements", {box("a", 9)}}, {"reason", "r"}}, "is there already"},
        {"canvas_create_elements", {{"elements", {box("x", 9)}}, {"reason", " "}}, "reason must be one line"},
        {"canvas_create_elements",
         {{"elements", {box("x", 9)}}, {"reason", std::string(281, 'r')}},
         "at most 280 are allowed"},
        {"canvas_create_elements",
         {{"elements", {box("x", 9)}}, {"reason", "r"}, {"idempotencyKey", std::string(129, 'k')}},
         "at most 128 characters"},
        {"canvas_move_elements", changing({{"elementIds", {"a"}}, {"dx", 1}}, revision),
         "pass 0 for no distance"},
        {"canvas_move_elements", changing({{"elementIds", {"a", 7}}, {"dx", 1}, {"dy", 1}}, revision),
         "must be a text"},
        {"canvas_move_elements", changing({{"elementIds", {"none"}}, {"dx", 1}, {"dy", 1}}, revision),
         "no live element \"none\""},
        {"canvas_move_elements", changing({{"elementIds", {"a"}}, {"dx", 1e10}, {"dy", 0}}, revision),
         "dx must be a number from -1000000000 to 1000000000. Nothing was done."},
        {"canvas_update_elements", changing({{"elements", {{{"id", "a"}, {"width", 1e308}}}}}, revision),
         "every number must be from -1000000000"},
        {"canvas_delete_elements", {{"elementIds", {"a"}}, {"reason", "r"}}, "canvas_get_state tells"},
        {"canvas_delete_elements", changing(ids, -1), "not negative"},
        {"canvas_restore_elements", changing(ids, revision), "\"a\""},
        {"canvas_lock_elements", changing(ids, revision), "locked must be true or false"},
        {"canvas_connect_elements", changing({{"fromId", "a"}, {"toId", "a"}}, revision), "to itself"},
        {"canvas_connect_elements", changing({{"fromId", "a"}, {"toId", "c"}}, revision),
         "no live element \"c\""},
        {"canvas_connect_elements",
         changing({{"fromId", "a"}, {"toId", "b"}, {"arrowId", std::string(129, 'i')}}, revision),
         "at most 128 characters"},
        {"canvas_query_region", {{"x", 0}, {"y", 0}, {"width", 0}, {"height", 9}}, "above 0"},
        {"canvas_query_region", Json::object(), "must tell a rectangle"},
        {"canvas_visualize", {{"x", 0}, {"y", 0}, {"width", 9}}, "needs x, y, width and height"},
        {"canvas_get_state", {{"limit", 0}}, "limit must be from 1 to 200"},
        {"canvas_get_state", {{"limit", 201}}, "limit must be from 1 to 200"},
        {"canvas_get_state", {{"offset", 0.5}}, "offset must be a whole number"},
        {"canvas_approve_proposal", {{"proposalId", "none"}}, "canvas_list_proposals"},
        {"canvas_reject_proposal", {{"proposalId", "none"}}, "canvas_list_proposals"},
    };
    for (const auto& [tool, arguments, words] : cases)
        EXPECT_NE(refusal("Ada", tool, arguments).find(words), std::string::npos)
            << tool << arguments << refusal("Ada", tool, arguments);
    EXPECT_EQ(state("Ada").at("revision"), revision);
}

TEST_P(CanvasToolsTests, EveryChangeIsAnsweredBrieflyWithTheRevisionThatItMade) {
    std::vector<Json> many;
    for (int i = 0; i < 500; ++i) many.push_back(box("m" + std::to_string(i), i % 25 * 200, i / 25 * 100));
    const auto drawn = draw(many);
    EXPECT_EQ(drawn.at("changedCount"), 500);
    EXPECT_EQ(drawn.at("changed").size(), CanvasAnswers::maxListedIDs);
    EXPECT_LT(drawn.dump().size(), 2000U);

    auto labelled = box("shape", 0, 3000);
    labelled["label"] = "words";
    const struct {
        const char* tool;
        Json arguments;
        std::vector<std::string> changed;
    } steps[] = {
        {"canvas_create_elements",
         {{"elements", {labelled, box("other", 500, 3000)}}},
         {"shape", "shape-label", "other"}},
        {"canvas_update_elements",
         {{"elements", {{{"id", "other"}, {"x", 600}, {"strokeColor", "#e03131"}}}}},
         {"other"}},
        {"canvas_move_elements",
         {{"elementIds", {"shape"}}, {"dx", 5}, {"dy", -5}},
         {"shape", "shape-label"}},
        {"canvas_connect_elements",
         {{"fromId", "shape"}, {"toId", "other"}, {"arrowId", "arrow"}},
         {"arrow", "shape", "other"}},
        {"canvas_lock_elements", {{"elementIds", {"other"}}, {"locked", true}}, {"other"}},
        {"canvas_lock_elements", {{"elementIds", {"other"}}, {"locked", false}}, {"other"}},
        {"canvas_delete_elements", {{"elementIds", {"shape"}}}, {"shape", "shape-label"}},
        {"canvas_restore_elements", {{"elementIds", {"shape"}}}, {"shape", "shape-label"}},
    };
    static const std::set<std::string> members{"canvasId",     "status", "revision", "changed",
                                               "changedCount", "advice", "detail"};
    for (const auto& [tool, arguments, changed] : steps) {
        SCOPED_TRACE(tool);
        const auto before = revision;
        const auto landed = change("Ada", tool, arguments);
        EXPECT_GT(revision, before);
        EXPECT_EQ(state("Ada").at("revision"), revision);
        EXPECT_EQ(landed.at("changed"), Json(changed));
        for (const auto& [name, value] : landed.items()) EXPECT_TRUE(members.contains(name)) << name;
        EXPECT_NE(landed.at("detail").get<std::string>().find("expectedRevision"), std::string::npos);
    }
    EXPECT_EQ(element("shape").at("x"), 5);
    EXPECT_EQ(element("shape-label").at("containerId"), "shape");
    EXPECT_EQ(element("other").at("strokeColor"), "#e03131");
    EXPECT_EQ(element("arrow").at("startBinding"), "shape");
    // An arrow is joined to others by its id.
    change("Ada", "canvas_connect_elements", {{"fromId", "other"}, {"toId", "m0"}, {"arrowId", "arrow"}});
    EXPECT_EQ(element("arrow").at("endBinding"), "m0");
    EXPECT_EQ(element("shape").at("boundElements"), Json({"shape-label"}));
}

TEST_P(CanvasToolsTests, ANewTextTakesItsRoomAndWhatCannotBeChangedIsTold) {
    auto shape = box("shape", 0);
    shape["label"] = "label";
    const Json pen{{"id", "pen"}, {"type", "freedraw"}, {"x", 0}, {"y", 300}, {"points", {{0, 0}, {9, 9}}}};
    draw({shape, note("free", 0, 100, "abc"), pen, box("plain", 300)});
    const auto update = [&](const Json& patch) { return changing({{"elements", {patch}}}, revision); };
    const auto before = element("shape-label");
    change("Ada", "canvas_update_elements",
           {{"elements",
             {{{"id", "shape-label"}, {"text", "longer label\nin two"}},
              {{"id", "free"}, {"text", "abcdef"}}}}});
    const auto label = element("shape-label");
    EXPECT_GT(label.at("width"), before.at("width"));
    EXPECT_GT(label.at("height"), before.at("height"));
    EXPECT_DOUBLE_EQ(label["x"].get<double>() + label["width"].get<double>() / 2, 50);
    EXPECT_DOUBLE_EQ(label["y"].get<double>() + label["height"].get<double>() / 2, 25);
    EXPECT_EQ(element("free").at("x"), 0);
    EXPECT_EQ(element("free").at("width"), 66);
    change("Ada", "canvas_update_elements",
           {{"elements", {{{"id", "free"}, {"text", "x"}, {"width", 200}}}}});
    EXPECT_EQ(element("free").at("width"), 200);

    const struct {
        Json patch;
        const char* words;
    } cases[] = {{{{"id", "shape"}, {"text", "no"}}, "its label is the element \"shape-label\""},
                 {{{"id", "plain"}, {"text", "no"}}, "has no text"},
                 {{{"id", "free"}, {"text", " "}}, "canvas_delete_elements"},
                 {{{"id", "pen"}, {"width", 50}}, "points of an element of type freedraw"},
                 {{{"id", "plain"}, {"width", 0}}, "above 0"},
                 {{{"id", "plain"}, {"opacity", 50}}, "opacity cannot be changed"},
                 {{{"id", "plain"}, {"x", "left"}}, "x"},
                 {{{"id", "plain"}}, "changes nothing"},
                 {{{"id", "none"}, {"x", 1}}, "no live element \"none\""},
                 {"plain", "elements[0] is not usable"},
                 {{{"x", 1}}, "id"}};
    for (const auto& [patch, words] : cases)
        EXPECT_NE(refusal("Ada", "canvas_update_elements", update(patch)).find(words), std::string::npos)
            << patch << refusal("Ada", "canvas_update_elements", update(patch));
    EXPECT_EQ(state("Ada").at("revision"), revision);
}

TEST_P(CanvasToolsTests, WhatComesToNothingIsNotToldAsDone) {
    draw({box("a", 5), box("b", 300)});
    const auto detail = [&](const char* tool, const Json& arguments) {
        return change("Ada", tool, arguments).at("detail").get<std::string>();
    };
    const std::string same = "Nothing looks different";
    EXPECT_EQ(detail("canvas_update_elements", {{"elements", {{{"id", "a"}, {"x", 5}}}}}).find(same), 0U);
    EXPECT_EQ(detail("canvas_move_elements", {{"elementIds", {"a", "b"}}, {"dx", 0}, {"dy", 0}}).find(same),
              0U);
    EXPECT_EQ(
        detail("canvas_update_elements", {{"elements", {{{"id", "a"}, {"x", 5}}, {{"id", "b"}, {"x", 299}}}}})
            .find("Done"),
        0U);
    // An id that was used again stands for the new element.
    change("Ada", "canvas_delete_elements", {{"elementIds", {"a"}}});
    draw({box("a", 700)});
    for (int time = 0; time < 2; ++time) {
        const auto words =
            refusal("Ada", "canvas_restore_elements", changing({{"elementIds", {"a"}}}, revision));
        EXPECT_NE(words.find("draw it anew, under another id"), std::string::npos) << words;
    }
    EXPECT_EQ(element("a").at("x"), 700);
}

TEST_P(CanvasToolsTests, ACanvasThatCannotBeReadIsThereAndNotMadeAgain) {
    draw({box("a", 0)});
    const auto path =
        running.paths().canvases() / workspace.text() /
        (canvasID + (GetParam() == CanvasStorageEngine::eventLog ? ".events.jsonl" : ".excalidraw"));
    const auto kept = path.native() + ".kept";
    running.stop();
    std::filesystem::rename(path, kept);
    std::filesystem::create_directory(path);
    ASSERT_EQ(running.start(), "");
    const auto isTold = [&](const std::string& words) {
        EXPECT_NE(
            words.find("The canvas \"Plan\" exists, but its files cannot be read, so nothing was done."),
            std::string::npos)
            << words;
        EXPECT_NE(words.find("tarvo canvas verify \"Plan\""), std::string::npos) << words;
        EXPECT_EQ(words.find(running.paths().home.native()), std::string::npos) << words;
    };
    isTold(running.agent("Ada").call("canvas_create", {{"title", "plan"}}).refusal);
    isTold(refusal("Ada", "canvas_get_state", Json::object()));
    isTold(refusal("Ada", "canvas_visualize", Json::object()));
    isTold(refusal("Ada", "canvas_create_elements", {{"elements", {box("b", 0)}}, {"reason", "r"}}));
    isTold(refusal("Bob", "canvas_list_proposals", Json::object()));
    isTold(running.callApproved("Ada", "canvas_delete", {{"canvasId", canvasID}}).refusal);

    const auto listed = running.ask({.operation = "canvases"});
    ASSERT_EQ(listed.size(), 1U) << listed;
    EXPECT_EQ(listed[0].at("condition"), "unreadable");
    EXPECT_NE(listed[0].at("trouble").get<std::string>().find(path.native()), std::string::npos) << listed;
    const auto notices = running.ask({.operation = "status"}).at("notices");
    EXPECT_TRUE(std::any_of(notices.begin(), notices.end(), [&](const Json& notice) {
        const auto line = notice.get<std::string>();
        return line.starts_with("Canvas \"Plan\": it cannot be read") &&
               line.find(path.native()) != std::string::npos;
    })) << notices;

    running.stop();
    std::filesystem::remove(path);
    std::filesystem::rename(kept, path);
    ASSERT_EQ(running.start(), "");
    EXPECT_EQ(state("Ada").at("elementCount"), 1);
    EXPECT_EQ(running.agent("Ada").call("canvas_create", {{"title", "plan"}}).value.at("reused"), true);
}

TEST_P(CanvasToolsTests, AConflictTellsToReadAgainAndWithWhatToRetry) {
    grant("Bob", CanvasRole::editor);
    draw({note("t", 0, 0, "one"), box("b", 300)});
    const auto seen = revision;
    const auto text = [](const std::string& words) {
        return Json{{"elements", {{{"id", "t"}, {"text", words}}}}};
    };
    change("Ada", "canvas_update_elements", text("two"));
    const auto words = refusal("Bob", "canvas_update_elements", changing(text("three"), seen));
    const auto advice =
        "Read the canvas again with canvas_get_state, and retry with revision " + std::to_string(revision);
    EXPECT_EQ(words.find("canvas_update_elements changed nothing."), 0U) << words;
    EXPECT_NE(words.find(advice), std::string::npos) << words;
    EXPECT_EQ(element("t").at("text"), "two");
    // What touches nothing of it lands, old as its view is.
    revision = seen;
    change("Bob", "canvas_move_elements", {{"elementIds", {"b"}}, {"dx", 1}, {"dy", 0}});
    change("Bob", "canvas_update_elements", text("three"));
    EXPECT_EQ(element("t").at("text"), "three");
    EXPECT_EQ(element("b").at("x"), 301);
    EXPECT_NE(refusal("Bob", "canvas_delete_elements", changing({{"elementIds", {"t"}}}, seen))
                  .find("canvas_get_state"),
              std::string::npos);
}

TEST_P(CanvasToolsTests, ACallThatIsRepeatedUnderItsKeyIsDoneOnceAndAnsweredAlike) {
    grant("Bob", CanvasRole::editor);
    draw({box("a", 0), box("b", 500)});
    auto unnamed = box("", 0, 200);
    unnamed.erase("id");
    auto labelled = box("", 0, 400);
    labelled.erase("id");
    labelled["label"] = "label";
    struct Call {
        const char* tool;
        Json arguments;
    };
    std::vector<Call> calls{{"canvas_create_elements", {{"elements", {unnamed, labelled}}}},
                            {"canvas_move_elements", {{"elementIds", {"a"}}, {"dx", 7}, {"dy", 0}}},
                            {"canvas_connect_elements", {{"fromId", "a"}, {"toId", "b"}}},
                            {"canvas_delete_elements", {{"elementIds", {"b"}}}}};
    std::vector<Json> first;
    for (auto& [tool, arguments] : calls) {
        arguments = changing(arguments, revision);
        arguments["idempotencyKey"] = tool;
        first.push_back(answer("Ada", tool, arguments));
        revision = first.back().at("revision");
    }
    EXPECT_NE(answer("Bob", calls[0].tool, calls[0].arguments).at("changed"), first[0].at("changed"));

    const auto repeat = [&](std::size_t i) {
        const auto again = answer("Ada", calls[i].tool, calls[i].arguments);
        EXPECT_EQ(again.value("wasDoneBefore", false), true);
        EXPECT_EQ(again.at("doneAtRevision"), first[i].at("revision"));
        for (const auto* name : {"status", "changed", "changedCount"})
            EXPECT_EQ(again.value(name, Json()), first[i].at(name)) << calls[i].tool << name;
    };
    for (std::size_t i = 0; i < first.size(); ++i) repeat(i);
    const auto after = state("Ada");
    EXPECT_EQ(after.at("elementCount"), 8);
    EXPECT_EQ(element("a").at("x"), 7);
    for (const auto& id : first[0].at("changed")) EXPECT_FALSE(element(id).is_null()) << id;
    EXPECT_FALSE(element(first[2].at("changed")[0]).is_null());

    startAgain();
    if (GetParam() == CanvasStorageEngine::eventLog) {
        for (std::size_t i = 0; i < first.size(); ++i) repeat(i);
    } else {
        // This engine forgets the keys, but what is drawn under one is called alike.
        calls[0].arguments["expectedRevision"] = after.at("revision");
        const auto words = refusal("Ada", calls[0].tool, calls[0].arguments);
        EXPECT_NE(words.find("is there already"), std::string::npos) << words;
    }
    EXPECT_EQ(state("Ada"), after);
}

TEST_P(CanvasToolsTests, LongReadsComeInBoundedPagesThatMissAndRepeatNothing) {
    std::vector<std::string> ids;
    std::vector<Json> elements;
    for (int i = 0; i < 130; ++i) {
        ids.push_back("n" + std::to_string(i));
        elements.push_back(
            note(ids.back(), i % 10 * 6000, i / 10 * 100, i == 0 ? "Überschrift" : std::string(500, 'w')));
    }
    draw(elements);
    draw({{{"id", "f"}, {"type", "frame"}, {"x", -500}, {"y", 0}, {"width", 400}, {"height", 400}}});
    auto inside = box("in", -450, 50);
    inside["frameId"] = "f";
    inside["locked"] = true;
    draw({inside, box("gone", -450, 2000)});
    change("Ada", "canvas_delete_elements", {{"elementIds", {"gone"}}});
    ids.insert(ids.end(), {"f", "in"});

    const auto read = [&](const char* tool, Json arguments) {
        std::vector<std::string> found;
        for (Json offset = 0; !offset.is_null();) {
            arguments["offset"] = offset;
            const auto page = answer("Ada", tool, arguments);
            EXPECT_LT(page.dump().size(), CanvasAnswers::maxPageBytes + 2000);
            EXPECT_LE(page.at("elements").size(), arguments.value("limit", CanvasAnswers::defaultPageSize));
            EXPECT_EQ(page.at("revision"), revision);
            EXPECT_EQ(page.at("note"), CanvasAnswers::contentNote);
            for (const auto& id : idsOf(page.at("elements"))) found.push_back(id);
            EXPECT_TRUE(page.contains("nextOffset") || found.size() == page.at("totalCount"));
            offset = page.value("nextOffset", Json());
        }
        return found;
    };
    EXPECT_EQ(read("canvas_get_state", Json::object()), ids);
    EXPECT_EQ(read("canvas_get_state", {{"limit", 7}}), ids);
    EXPECT_EQ(read("canvas_get_state", {{"limit", 200}}), ids);
    EXPECT_EQ(read("canvas_query_region", {{"x", -1000}, {"y", -1000}, {"width", 99999}, {"height", 99999}}),
              ids);
    EXPECT_EQ(read("canvas_query_region", {{"x", -460}, {"y", 40}, {"width", 20}, {"height", 20}}),
              (std::vector<std::string>{"f", "in"}));
    EXPECT_EQ(read("canvas_get_state", {{"type", "rectangle"}}), std::vector<std::string>{"in"});
    EXPECT_EQ(read("canvas_get_state", {{"frameId", "f"}}), std::vector<std::string>{"in"});
    EXPECT_EQ(read("canvas_get_state", {{"lockedOnly", true}}), std::vector<std::string>{"in"});
    EXPECT_EQ(read("canvas_get_state", {{"text", "uberschrift"}}), std::vector<std::string>{"n0"});
    EXPECT_EQ(read("canvas_get_state", {{"deleted", true}}), std::vector<std::string>{"gone"});
    EXPECT_TRUE(state("Ada", {{"offset", 100000}}).at("elements").empty());
    const auto cut = element("n1");
    EXPECT_EQ(cut.at("text").get<std::string>().size(), CanvasAnswers::maxTextCharacters);
    EXPECT_EQ(cut.at("textIsCut"), true);
    const auto head = state("Ada", {{"limit", 1}});
    EXPECT_EQ(head.at("countsByType"), Json({{"text", 130}, {"frame", 1}, {"rectangle", 1}}));
    EXPECT_EQ(head.at("deletedCount"), 1);
    EXPECT_EQ(head.at("role"), "editor");
    EXPECT_EQ(head.at("extent").at("x"), -500);
}

TEST_P(CanvasToolsTests, WhoMayOnlyLookIsToldSoAndACommentersChangesWaitForAnother) {
    draw({box("a", 0), note("t", 300, 0, "text"), box("safe", 600)});
    change("Ada", "canvas_lock_elements", {{"elementIds", {"safe"}}, {"locked", true}});
    grant("Cy", CanvasRole::viewer);
    const auto move = [&](const std::string& id) {
        return changing({{"elementIds", {id}}, {"dx", 1}, {"dy", 1}}, revision);
    };
    const auto denied = refusal("Cy", "canvas_move_elements", move("a"));
    EXPECT_NE(denied.find("viewer"), std::string::npos) << denied;
    EXPECT_NE(denied.find("tarvo canvas grant"), std::string::npos) << denied;
    EXPECT_EQ(state("Cy").at("role"), "viewer");
    for (const auto* tool : {"canvas_move_elements", "canvas_delete_elements", "canvas_update_elements"}) {
        auto arguments = std::string(tool) == "canvas_update_elements"
                             ? changing({{"elements", {{{"id", "safe"}, {"x", 1}}}}}, revision)
                             : move("safe");
        if (std::string(tool) == "canvas_delete_elements") arguments.erase("dx"), arguments.erase("dy");
        EXPECT_NE(refusal("Ada", tool, arguments).find("canvas_lock_elements"), std::string::npos) << tool;
    }

    const auto propose = [&](const std::string& tool, const Json& arguments) {
        const auto waits = answer("Bob", tool, changing(arguments, revision));
        EXPECT_EQ(waits.at("status"), "proposed");
        EXPECT_EQ(waits.at("revision"), revision);
        EXPECT_NE(waits.at("detail").get<std::string>().find("do not send it again"), std::string::npos);
        return waits.at("proposalId").get<std::string>();
    };
    const auto drawn = propose("canvas_create_elements", {{"elements", {box("new", 900)}}});
    const auto worded = propose("canvas_update_elements", {{"elements", {{{"id", "t"}, {"text", "Bob's"}}}}});
    const auto dropped = propose("canvas_delete_elements", {{"elementIds", {"a"}}});
    EXPECT_EQ(state("Bob").at("revision"), revision);
    EXPECT_EQ(state("Bob").at("pendingProposals"), 3);
    const auto listed = answer("Cy", "canvas_list_proposals", Json::object()).at("proposals");
    ASSERT_EQ(listed.size(), 3U);
    EXPECT_EQ(listed[0].at("proposalId"), drawn);
    EXPECT_EQ(listed[0].at("proposedBy"), "Bob");
    EXPECT_EQ(listed[0].at("operation"), "createElements");
    EXPECT_EQ(listed[0].at("reason"), "because");
    EXPECT_EQ(idsOf(listed[0].at("elements")), std::vector<std::string>{"new"});
    EXPECT_EQ(listed[1].at("patches")[0].at("text"), "Bob's");

    const auto with = [](const std::string& id) { return Json{{"proposalId", id}}; };
    EXPECT_NE(refusal("Bob", "canvas_approve_proposal", with(drawn)).find("someone else must"),
              std::string::npos);
    for (const auto* tool : {"canvas_approve_proposal", "canvas_reject_proposal"})
        EXPECT_NE(refusal("Cy", tool, with(drawn)).find("needs the role editor or owner"), std::string::npos);
    const auto approved = answer("Ada", "canvas_approve_proposal", with(drawn));
    EXPECT_EQ(approved.at("status"), "applied");
    EXPECT_EQ(approved.at("changed"), Json({"new"}));
    revision = approved.at("revision");
    EXPECT_FALSE(element("new").is_null());
    EXPECT_NE(refusal("Ada", "canvas_approve_proposal", with(drawn)).find("No proposal"), std::string::npos);

    EXPECT_EQ(answer("Bob", "canvas_reject_proposal", with(dropped)).at("status"), "rejected");
    EXPECT_FALSE(element("a").is_null());
    change("Ada", "canvas_update_elements", {{"elements", {{{"id", "t"}, {"text", "Ada's"}}}}});
    const auto late = refusal("Ada", "canvas_approve_proposal", with(worded));
    for (const auto& words :
         {std::string("the text of element \"t\" was changed"), std::string("the proposal still waits"),
          std::string("canvas_reject_proposal, and ask \"Bob\"")})
        EXPECT_NE(late.find(words), std::string::npos) << late;
    EXPECT_EQ(late.find("retry"), std::string::npos) << late;
    const auto person =
        running.ask({.operation = "canvas.decide", .id = worded, .canvas = canvasID, .flag = true}, 409);
    EXPECT_NE(
        person.at("error").get<std::string>().find("tarvo canvas reject \"Plan\" " + worded + " drops it"),
        std::string::npos)
        << person;
    EXPECT_EQ(element("t").at("text"), "Ada's");

    startAgain();
    EXPECT_EQ(answer("Ada", "canvas_list_proposals", Json::object()).at("proposals").size(), 1U);
    EXPECT_EQ(answer("Ada", "canvas_reject_proposal", with(worded)).at("status"), "rejected");
    EXPECT_EQ(state("Ada").at("pendingProposals"), 0);
    EXPECT_EQ(state("Ada").at("revision"), revision);
}

TEST_P(CanvasToolsTests, ADrawingIsBoundedAndOfTheRegionAskedFor) {
    draw({box("left", 0), note("right", 5000, 0, "<b>& right")});
    const auto svg = [&](const Json& arguments) {
        const auto seen = answer("Ada", "canvas_visualize", arguments);
        EXPECT_EQ(seen.at("revision"), revision);
        EXPECT_EQ(seen.at("note"), CanvasAnswers::contentNote);
        return seen.at("svg").get<std::string>();
    };
    const auto whole = svg(Json::object());
    EXPECT_NE(whole.find("data-id=\"left\""), std::string::npos);
    EXPECT_NE(whole.find("&lt;b&gt;&amp; right"), std::string::npos);
    const auto part = svg({{"x", -10}, {"y", -10}, {"width", 300}, {"height", 300}});
    EXPECT_NE(part.find("data-id=\"left\""), std::string::npos);
    EXPECT_EQ(part.find("data-id=\"right\""), std::string::npos);

    std::vector<Json> many;
    for (int i = 0; i < 450; ++i)
        many.push_back(note("m" + std::to_string(i), i % 20 * 900, 200 + i / 20 * 60, std::string(70, 'm')));
    draw(many);
    const auto bounded = svg(Json::object());
    EXPECT_LE(bounded.size(), std::size_t{48} * 1024);
    EXPECT_NE(bounded.find("<!--"), std::string::npos);
    EXPECT_EQ(bounded.rfind("</svg>"), bounded.find("</svg>"));
}

TEST_P(CanvasToolsTests, AdviceTellsWhatACarefulEyeWouldFlag) {
    EXPECT_FALSE(
        draw({note("one", 0, 0, "some words"), box("a", 0, 200), box("b", 400, 200)}).contains("advice"));
    const auto advised = [](const Json& landed, const std::string& words) {
        const auto advice = landed.value("advice", Json::array());
        EXPECT_TRUE(std::any_of(
            advice.begin(), advice.end(),
            [&](const Json& each) { return each.get<std::string>().find(words) != std::string::npos; }))
            << words << landed;
        EXPECT_NE(landed.value("detail", "").find("advice"), std::string::npos);
    };
    advised(draw({note("two", 20, 5, "more words")}), "Text \"two\" overlaps text \"one\"");
    const Json frame{{"id", "f"}, {"type", "frame"}, {"x", 0}, {"y", 1000}};
    auto outside = box("out", 700, 1000);
    outside["frameId"] = "f";
    advised(draw({frame, outside}), "Element \"out\" lies outside frame \"f\"");
    change("Ada", "canvas_connect_elements", {{"fromId", "a"}, {"toId", "b"}, {"arrowId", "arrow"}});
    advised(change("Ada", "canvas_delete_elements", {{"elementIds", {"b"}}}),
            "Arrow \"arrow\" is bound to \"b\", which is not on the canvas");
    auto wide = box("wide", 0, 400);
    wide["label"] = "a label that is much too long for it";
    advised(draw({wide}), "Text \"wide-label\" is wider than its container \"wide\"");
    advised(draw({box("a2", 0, 200)}), "lie exactly on top of one another");
    advised(draw({box("far", 1e6)}), "lies far from the rest");
}

TEST_P(CanvasLogToolsTests, ACanvasWhoseLogIsDamagedIsReadButNotChanged) {
    draw({box("a", 0)});
    running.stop();
    std::ofstream(running.paths().canvases() / workspace.text() / (canvasID + ".events.jsonl"), std::ios::app)
        << "{}\n";
    ASSERT_EQ(running.start(), "");
    const auto seen = state("Ada");
    EXPECT_EQ(idsOf(seen.at("elements")), std::vector<std::string>{"a"});
    EXPECT_NE(seen.at("trouble").get<std::string>().find("tarvo canvas recover"), std::string::npos);
    const auto words =
        refusal("Ada", "canvas_create_elements", {{"elements", {box("b", 300)}}, {"reason", "r"}});
    EXPECT_NE(words.find("tarvo canvas recover"), std::string::npos) << words;
}

}  // namespace
}  // namespace tarvo
