#include "Canvas/CanvasEngine.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <set>

#include "Canvas/CanvasScenes.hpp"

namespace tarvo {
namespace {

using namespace scenes;
using Op = CanvasOperation;
using R = CanvasOperationRejection;

constexpr double infinite = std::numeric_limits<double>::infinity();

CanvasElement locked(CanvasElement one) {
    one.locked = true;
    return one;
}
CanvasElement deleted(CanvasElement one) {
    one.isDeleted = true;
    return one;
}
CanvasElement inFrame(CanvasElement one, std::string frameID) {
    one.frameID = std::move(frameID);
    return one;
}
CanvasElement inGroups(CanvasElement one, std::vector<std::string> groups) {
    one.groupIDs = std::move(groups);
    return one;
}
CanvasElementPatch moved(std::string id, std::optional<double> x) {
    CanvasElementPatch patch;
    patch.id = std::move(id);
    patch.x = x;
    return patch;
}

/// Two boxes, a frame in a frame, and one each that is locked, deleted, in a group.
CanvasState scene() {
    return state({element("a"), element("b", "ellipse", 300), element("f", "frame", 0, 500),
                  inFrame(element("g", "frame", 0, 600), "f"), locked(element("l")), deleted(element("d")),
                  inGroups(element("m"), {"team"})});
}

CanvasCommit committed(const CanvasState& on, const CanvasOperationEnvelope& what) {
    const auto decision = decide(on, what);
    const auto* commit = std::get_if<CanvasCommit>(&decision.value);
    EXPECT_NE(commit, nullptr) << refusal(decision).message();
    return commit != nullptr ? *commit : CanvasCommit();
}
CanvasState applied(const CanvasState& on, const CanvasOperationEnvelope& what) {
    return CanvasEngine::applying(committed(on, what), what, on);
}

TEST(CanvasEngineTests, WhatCannotBeDoneIsRefusedWithItsReason) {
    const std::string longID(129, 'x');
    auto typeless = element("n", "");
    auto steep = element("n");
    steep.extra.set("pressure", infinite);
    const std::vector<std::pair<Op::Case, R::Case>> cases = {
        {Op::CreateElements{}, R::EmptyOperation{}},
        {Op::CreateElements{{element("")}}, R::InvalidOrganisationID{""}},
        {Op::CreateElements{{element(longID)}}, R::InvalidOrganisationID{longID}},
        {Op::CreateElements{{element("n", "text", infinite)}}, R::NonFiniteGeometry{"n"}},
        {Op::CreateElements{{element("n", "text", 1e308, 0, 1e308)}}, R::NonFiniteGeometry{"n"}},
        {Op::CreateElements{{typeless}}, R::UnencodableOperation{"createElements"}},
        {Op::CreateElements{{steep}}, R::UnencodableOperation{"createElements"}},
        {Op::CreateElements{{element("n"), element("n")}}, R::DuplicateElement{"n"}},
        {Op::CreateElements{{element("a")}}, R::DuplicateElement{"a"}},
        {Op::CreateElements{{inGroups(element("n"), {"g", ""})}}, R::InvalidOrganisationID{""}},
        {Op::CreateElements{{inGroups(element("n"), {"g", "h", "g"})}}, R::DuplicateGroupID{"g"}},
        {Op::CreateElements{{inFrame(element("n"), "n")}}, R::SelfContainment{"n"}},
        {Op::CreateElements{{inFrame(element("n"), "d")}}, R::UnknownElement{"d"}},
        {Op::CreateElements{{inFrame(element("n"), "a")}}, R::InvalidOrganisationID{"a"}},
        {Op::CreateElements{{inFrame(element("n", "frame"), "k"), inFrame(element("k", "frame"), "n")}},
         R::SelfContainment{"n"}},
        {Op::UpdateElements{{moved("a", {})}}, R::EmptyPatch{"a"}},
        {Op::UpdateElements{{moved("a", infinite)}}, R::NonFiniteGeometry{"a"}},
        {Op::UpdateElements{{moved("a", 1), moved("a", 2)}}, R::DuplicateElement{"a"}},
        {Op::UpdateElements{{moved("l", 1)}}, R::ElementLocked{"l"}},
        {Op::MoveElements{{"a", "no"}, 1, 1}, R::UnknownElement{"no"}},
        {Op::MoveElements{{"d"}, 1, 1}, R::UnknownElement{"d"}},
        {Op::MoveElements{{"a"}, infinite, 0}, R::NonFiniteGeometry{"a"}},
        {Op::MoveElements{{"l"}, 1, 1}, R::ElementLocked{"l"}},
        {Op::ConnectElements{"n", "a", "a"}, R::SelfConnection{"a"}},
        {Op::ConnectElements{"b", "a", "b"}, R::SelfConnection{"b"}},
        {Op::ConnectElements{"", "a", "b"}, R::InvalidOrganisationID{""}},
        {Op::ConnectElements{"m", "a", "b"}, R::DuplicateElement{"m"}},
        {Op::ConnectElements{"n", "a", "l"}, R::ElementLocked{"l"}},
        {Op::ConnectElements{"n", "d", "a"}, R::UnknownElement{"d"}},
        {Op::LockElements{{"no"}, true}, R::UnknownElement{"no"}},
        {Op::DeleteElements{{"d"}}, R::UnknownElement{"d"}},
        {Op::DeleteElements{{"l"}}, R::ElementLocked{"l"}},
        {Op::RestoreElements{{"no"}}, R::UnknownElement{"no"}},
        {Op::RestoreElements{{"a"}}, R::DuplicateElement{"a"}},
        {Op::GroupElements{{"a"}, longID}, R::InvalidOrganisationID{longID}},
        {Op::GroupElements{{"a", "m"}, "team"}, R::DuplicateGroupID{"team"}},
        {Op::FrameElements{{"a", "f"}, "f"}, R::SelfContainment{"f"}},
        {Op::FrameElements{{"f"}, "g"}, R::SelfContainment{"g"}},
        {Op::FrameElements{{"a"}, "no"}, R::UnknownElement{"no"}},
        {Op::FrameElements{{"a"}, "b"}, R::InvalidOrganisationID{"b"}},
        {Op::AddComment{"k", "d", "Hm?"}, R::UnknownElement{"d"}},
        {Op::AddComment{"k", "a", " \n"}, R::EmptyOperation{}},
        {Op::AddComment{"k", "a", std::string(2001, 'x')}, R::TextTooLong{"k", 2000, 2001}},
    };
    const auto canvas = scene();
    for (const auto& [operation, reason] : cases) {
        const auto found = refusal(decide(canvas, envelope(operation)));
        EXPECT_EQ(found, R{reason}) << Op{operation}.kind() << ": " << found.message();
    }
    EXPECT_EQ(refusal(decide(canvas, envelope(Op::AssignRole{" ", CanvasRole::editor}, 7, owner))),
              R{R::EmptyOperation{}});
}

TEST(CanvasOperationRejectionTests, MessagesNameWhatWasWrong) {
    const auto workspace = UUID::random();
    const std::vector<std::pair<R::Case, std::vector<std::string>>> cases = {
        {R::WorkspaceMismatch{workspace, {}}, {workspace.text(), "no workspace"}},
        {R::Unauthorized{"ada", CanvasRole::viewer}, {"\"ada\"", "viewer"}},
        {R::ReasonTooLong{280, 300}, {"280", "300 characters"}},
        {R::UnknownElement{"e\n1"}, {"\"e 1\"", "canvas_get_state"}},
        {R::UnknownElement{std::string(5'000, 'x')}, {std::string(128, 'x') + "…\""}},
        {R::PayloadTooLarge{10, 11}, {"11 bytes", "10"}},
        {R::AttachmentTooLarge{"i", 10, 11}, {"\"i\"", "11 bytes"}},
        {R::RateLimited{"a", 250}, {"250 ms"}},
        {R::RateLimited{"a", std::numeric_limits<std::int64_t>::max()}, {"Do not retry"}},
        {R::ActorPaused{"a", CanvasPauseReason::conflictLoop}, {"conflicts in a row"}},
    };
    for (const auto& [reason, parts] : cases) {
        const auto message = R{reason}.message();
        EXPECT_LT(message.size(), 400U);
        for (const auto& part : parts) EXPECT_NE(message.find(part), std::string::npos) << message;
    }
}

TEST(CanvasEngineTests, ChecksComeInTheirOrder) {
    auto canvas = scene();
    const auto workspace = UUID::random();
    auto what = envelope(Op::MoveElements{{}, 1, 1}, 3, stranger);
    what.workspaceID = workspace;
    what.reason = " ";
    what.actor.displayName = "\n";
    CanvasExecutionGovernor governor;
    governor.limits.maxElementsPerTransaction = 1;
    const auto next = [&] { return refusal(decide(canvas, what, &governor)); };

    EXPECT_EQ(next(), R{(R::WorkspaceMismatch{std::nullopt, workspace})});
    what.workspaceID.reset();
    EXPECT_EQ(next(), R{(R::Unauthorized{"s", CanvasRole::viewer})});
    canvas.defaultRole = CanvasRole::editor;
    EXPECT_EQ(next(), R{R::ReasonEmpty{}});
    what.reason = "why";
    EXPECT_EQ(next(), R{R::ActorNameInvalid{"\n"}});
    what.actor.displayName = "Sam";
    EXPECT_EQ(next(), R{R::EmptyOperation{}});
    std::get<Op::MoveElements>(what.operation.value).ids = {"no", "no"};
    EXPECT_EQ(next(), R{R::DuplicateElement{"no"}});
    std::get<Op::MoveElements>(what.operation.value).ids = {"no", "a"};
    EXPECT_EQ(next(), R{(R::TooManyElements{1, 2})});
    governor.limits.maxElementsPerTransaction = 2;
    EXPECT_EQ(decide(canvas, what, &governor), (CanvasDecision{CanvasApplyOutcome::Conflict{7, 3}}));
    EXPECT_EQ(governor.attempts.size(), 1U) << "the governor takes note";
    what.expectedRevision = 7;
    EXPECT_EQ(next(), R{R::UnknownElement{"no"}});
}

TEST(CanvasEngineTests, RevisionAndBaseDecideWhatMayLand) {
    auto canvas = scene();
    canvas.remember({6, "x", {}});
    CanvasFootprint footprint;
    footprint.touch("a", {CanvasElementProperty::x});
    canvas.remember({7, "x", footprint});
    const struct {
        std::int64_t expected;
        std::optional<std::int64_t> base;
        std::string id;
        CanvasOutcomeKind outcome;
    } cases[] = {
        {7, {}, "a", CanvasOutcomeKind::applied},
        {6, {}, "b", CanvasOutcomeKind::conflict},
        {8, {}, "b", CanvasOutcomeKind::conflict},
        {6, 6, "b", CanvasOutcomeKind::applied},
        {6, 6, "a", CanvasOutcomeKind::conflict},
        {0, 5, "b", CanvasOutcomeKind::applied},
        {6, 4, "b", CanvasOutcomeKind::conflict},  // revision 5 is not known any more
        {6, 7, "b", CanvasOutcomeKind::conflict},
        {7, 9, "b", CanvasOutcomeKind::applied},
        {7, std::numeric_limits<std::int64_t>::min(), "b", CanvasOutcomeKind::conflict},
    };
    for (const auto& c : cases) {
        auto what = envelope(Op::MoveElements{{c.id}, 1, 1}, c.expected);
        what.baseRevision = c.base;
        EXPECT_EQ(decide(canvas, what).kind(), c.outcome) << c.expected << " on " << c.base.value_or(-1);
    }
    auto stale = envelope(Op::MoveElements{{"a"}, 1, 1}, 6);
    stale.baseRevision = 6;
    const auto decision = decide(canvas, stale);
    const auto& conflict = std::get<CanvasApplyOutcome::Conflict>(decision.value);
    EXPECT_EQ(conflict.message(),
              "The canvas is at revision 7, not at 6 as expected, and the operation cannot be merged: `x` of "
              "element \"a\" was changed by someone else. Read the canvas again with canvas_get_state, and "
              "retry with revision 7 if the operation still makes sense.");
}

TEST(CanvasEngineTests, ChangesAreWorkedOutWithoutTouchingTheState) {
    const auto canvas = scene();
    auto what = envelope(Op::MoveElements{{"m", "a"}, 3, -4});
    what.reason = "  tidy up \n";
    what.actor.displayName = " Ada ";
    const auto commit = committed(canvas, what);
    ASSERT_EQ(commit.elements.size(), 2U);
    EXPECT_EQ(commit.elements[0].position, 6U);
    EXPECT_EQ((*commit.elements[0].before)->x, 0);
    EXPECT_EQ(commit.elements[0].after->x, 3);
    EXPECT_EQ(commit.elements[1].after->y, -4);
    EXPECT_EQ(commit.elements[1].after->version, 1);
    EXPECT_EQ(commit.elements[1].after->updated, Milliseconds{1'000});
    EXPECT_EQ(commit.revision, 8);
    EXPECT_EQ(commit.entry.reason, "tidy up");
    EXPECT_EQ(commit.entry.actorName, "Ada");
    EXPECT_EQ(commit.entry.operationKind, "moveElements");
    EXPECT_EQ(commit.entry.targetIDs, (std::vector<std::string>{"m", "a"}));
    EXPECT_EQ(commit.footprint, CanvasFootprint::of(what.operation));
    EXPECT_EQ(canvas, scene());

    const auto after = CanvasEngine::applying(commit, what, canvas);
    EXPECT_EQ(after.revision, 8);
    EXPECT_EQ(after.document.element("a")->y, -4);
    EXPECT_EQ(*after.recentChanges.back(), (CanvasCommittedChange{8, "a", commit.footprint}));
}

TEST(CanvasEngineTests, NoncesFollowFromElementAndRevision) {
    std::set<std::int64_t> nonces;
    for (const auto* id : {"a", "b"}) {
        for (std::int64_t revision = 1; revision <= 100; ++revision) {
            const auto touched = CanvasEngine::touch(element(id), revision, {5});
            EXPECT_EQ(touched, CanvasEngine::touch(element(id), revision, {5}));
            EXPECT_TRUE(touched.versionNonce >= 0 && touched.versionNonce < 2147483647);
            nonces.insert(touched.versionNonce);
        }
    }
    EXPECT_EQ(nonces.size(), 200U);
    // The hash of "nonce:a:1".
    EXPECT_EQ(CanvasEngine::touch(element("a"), 1, {5}).versionNonce,
              static_cast<std::int64_t>(0xda389a630ec97df4U % 2147483647));
    auto highest = element("a");
    highest.version = std::numeric_limits<std::int64_t>::max();
    EXPECT_LT(CanvasEngine::touch(highest, 1, {5}).version, 0);
}

TEST(CanvasEngineTests, EachOperationChangesWhatItSays) {
    auto canvas = scene();
    auto text = element("t", "text");
    text.extra.set("originalText", "old");
    canvas.document.elements.push_back(text);

    auto patch = moved("t", 5);
    patch.text = "new";
    const auto updated = applied(canvas, envelope(Op::UpdateElements{{patch}}));
    EXPECT_EQ(updated.document.element("t")->x, 5);
    EXPECT_EQ(updated.document.element("t")->text, "new");
    EXPECT_EQ(*updated.document.element("t")->extra.find("originalText"), JSONValue("new"));

    const auto unlocked = applied(canvas, envelope(Op::LockElements{{"l", "a"}, false}));
    EXPECT_FALSE(unlocked.document.element("l")->locked);
    EXPECT_TRUE(applied(canvas, envelope(Op::DeleteElements{{"a"}})).document.element("a")->isDeleted);
    EXPECT_FALSE(applied(canvas, envelope(Op::RestoreElements{{"d"}})).document.element("d")->isDeleted);
    const auto framed = applied(canvas, envelope(Op::FrameElements{{"a"}, "g"}));
    EXPECT_EQ(framed.document.element("a")->frameID, "g");
    auto free = envelope(Op::FrameElements{{"a"}, {}}, 8);
    EXPECT_EQ(applied(framed, free).document.element("a")->frameID, std::nullopt);

    // An id whose element was deleted is used anew, in its place.
    const auto reused =
        envelope(Op::CreateElements{{inFrame(element("d", "text"), "n"), element("n", "frame")}});
    const auto created = applied(canvas, reused);
    EXPECT_EQ(created.document.elements.size(), canvas.document.elements.size() + 1);
    EXPECT_EQ(created.document.elements[5].type, "text");
    EXPECT_FALSE(created.document.elements[5].isDeleted);
    EXPECT_EQ(created.document.elements.back().id, "n");

    const auto commented = applied(canvas, envelope(Op::AddComment{"k", "l", "Hm?"}));
    EXPECT_EQ(commented.comments.front(), (ProjectedComment{"k", "l", "Hm?", "a", {1'000}}));
    EXPECT_EQ(refusal(decide(commented, envelope(Op::AddComment{"k", {}, "Again"}, 8))),
              R{R::DuplicateElement{"k"}});
    const auto assigned = applied(canvas, envelope(Op::AssignRole{"s", CanvasRole::editor}, 7, owner));
    EXPECT_EQ(assigned.role("s"), CanvasRole::editor);
}

TEST(CanvasEngineTests, RolesDecideWhoMayDoWhat) {
    const auto canvas = scene();
    const auto move = Op::MoveElements{{"a"}, 1, 1};
    const auto assign = Op::AssignRole{"s", CanvasRole::owner};
    EXPECT_EQ(refusal(decide(canvas, envelope(move, 7, stranger))),
              R{(R::Unauthorized{"s", CanvasRole::viewer})});
    EXPECT_EQ(refusal(decide(canvas, envelope(assign))), R{(R::Unauthorized{"a", CanvasRole::editor})});
    EXPECT_EQ(refusal(decide(canvas, envelope(assign, 7, commenter))),
              R{(R::Unauthorized{"c", CanvasRole::commenter})});
    // What is proposed need not fit the canvas yet, but it must make sense by itself.
    const auto proposed = decide(canvas, envelope(Op::MoveElements{{"no"}, 1, 1}, 3, commenter));
    EXPECT_EQ(proposed.kind(), CanvasOutcomeKind::proposed);
    EXPECT_EQ(refusal(decide(canvas, envelope(Op::MoveElements{{}, 1, 1}, 3, commenter))),
              R{R::EmptyOperation{}});
}

TEST(CanvasEngineTests, ProposalsLandByTheRightOfTheOneWhoApproves) {
    auto canvas = scene();
    auto what = envelope(Op::MoveElements{{"a"}, 1, 1}, 7, commenter);
    const auto proposal = CanvasProposal::of(what);
    CanvasExecutionGovernor governor;
    governor.pauseAllAgents({0});
    const auto approve = [&](const CanvasActor& by) {
        return CanvasEngine::approve(proposal, by, canvas, CanvasExecutionScope::unbound(), &governor);
    };
    const auto rejection = [&](const CanvasActor& by) {
        return std::get<CanvasApplyOutcome::Rejected>(approve(by).value).rejection;
    };
    EXPECT_EQ(rejection(commenter), R{(R::Unauthorized{"c", CanvasRole::commenter})});
    EXPECT_EQ(rejection(agent), R{(R::ActorPaused{"a", CanvasPauseReason::allAgents})});
    auto nameless = owner;
    nameless.displayName = " ";
    EXPECT_EQ(rejection(nameless), R{R::ActorNameInvalid{" "}});

    auto outcome = approve(owner);
    const auto& landed = std::get<CanvasApplyOutcome::Applied>(outcome.value);
    EXPECT_EQ(landed.entry.actorID, "c");
    EXPECT_EQ(landed.entry.approvedBy, "Olga");
    EXPECT_EQ(landed.state.document.element("a")->x, 1);

    // The canvas moved on since; what was changed elsewhere does not matter.
    canvas = applied(canvas, envelope(Op::MoveElements{{"b"}, 1, 1}));
    EXPECT_EQ(approve(owner).kind(), CanvasOutcomeKind::applied);
    canvas = applied(canvas, envelope(Op::MoveElements{{"a"}, 1, 1}, 8));
    EXPECT_EQ(approve(owner).kind(), CanvasOutcomeKind::conflict);
}

TEST(CanvasEngineTests, SizesAreMeasured) {
    auto canvas = scene();
    canvas.document.files = JSONObject{{"file", JSONObject{{"dataURL", std::string(50, 'x')}}}};
    auto image = element("i", "image");
    image.extra = JSONObject{{"fileId", "file"}};
    auto own = element("j", "image");
    own.extra = JSONObject{{"dataURL", std::string(60, 'x')}};
    auto text = element("t", "text");
    text.text = "größer";
    auto fake = element("k", "rectangle");
    fake.extra = JSONObject{{"dataURL", std::string(99, 'x')}};
    const auto what = envelope(Op::CreateElements{{image, text, own, fake}});
    const auto shape = CanvasEngine::measureAndValidate(what, canvas.document);
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->elementCount, 4U);
    EXPECT_EQ(shape->encodedBytes, encodeJSON(what.operation).size());
    EXPECT_EQ(shape->longestText, (CanvasOperationShape::Measured{"t", 8}));
    EXPECT_EQ(shape->largestAttachment, (CanvasOperationShape::Measured{"j", 60}));
}

TEST(CanvasEngineTests, EventsTellGroupsByTheListsThatComeOut) {
    auto canvas = scene();
    canvas.document.elements.push_back(inGroups(element("z"), {"team"}));
    const auto what = envelope(Op::GroupElements{{"m", "a", "z"}, "new"});
    const auto steps = CanvasEngine::commitSteps(what.operation, committed(canvas, what));
    using Payload = CanvasEventPayload;
    ASSERT_EQ(steps.size(), 2U);
    EXPECT_EQ(steps[0].payload, Payload{(Payload::GroupChanged{{"m", "z"}, {"team", "new"}})});
    EXPECT_EQ(steps[1].payload, Payload{(Payload::GroupChanged{{"a"}, {"new"}})});
    ASSERT_EQ(steps[0].beforeImages.size(), 2U);
    EXPECT_EQ(steps[0].beforeImages[1],
              CanvasElementBeforeImage::capturing(canvas.document.elements.shared(7), 7));
}

}  // namespace
}  // namespace tarvo
