#include <gtest/gtest.h>

#include <limits>

#include "Mesh/A2AExtensionRegistry.hpp"
#include "Mesh/CascadeExtensionV1.hpp"
#include "Mesh/MailExtensionV1.hpp"
#include "Mesh/RoomExtensionV1.hpp"

namespace tarvo {
namespace {

namespace Registry = A2AExtensionRegistry;

const CascadeExtensionV1 cascadePayload{2, "root", {10, 500}, "here", {"here", "there"}};

/// The payload with one member of another value, or without it.
JSONValue cascadeWith(std::string_view key, std::optional<JSONValue> value) {
    auto object = *cascadePayload.encoded().objectValue();
    if (value) {
        object.set(key, *std::move(value));
    } else {
        object.erase(key);
    }
    return object;
}

TEST(CascadeExtensionTests, EachFaultHasItsReason) {
    const auto budget = [](JSONValue runs, JSONValue credits) {
        return JSONObject{{"runs", std::move(runs)}, {"credits", std::move(credits)}};
    };
    const auto hosts = [](std::size_t count) { return JSONArray(count, "h"); };
    struct Case {
        JSONValue payload;
        std::string_view reason;
    };
    constexpr auto infinity = std::numeric_limits<double>::infinity();
    const std::vector<Case> cases{
        {JSONArray{}, "not an object"},
        {cascadeWith("triggerDepth", {}), "triggerDepth missing or not an integer"},
        {cascadeWith("triggerDepth", "2"), "triggerDepth missing or not an integer"},
        {cascadeWith("triggerDepth", 65), "triggerDepth out of range 0...64"},
        {cascadeWith("triggerDepth", -1), "triggerDepth out of range 0...64"},
        {cascadeWith("triggerDepth", 1e300), "triggerDepth out of range 0...64"},
        {cascadeWith("triggerDepth", -infinity), "triggerDepth out of range 0...64"},
        {cascadeWith("triggerDepth", std::numeric_limits<double>::quiet_NaN()),
         "triggerDepth out of range 0...64"},
        {cascadeWith("triggerDepth", 64.9), ""},
        {cascadeWith("triggerDepth", -0.9), ""},
        {cascadeWith("rootTriggerId", ""), "rootTriggerId missing"},
        {cascadeWith("treeBudgetRemaining", JSONArray{}), "treeBudgetRemaining missing runs/credits"},
        {cascadeWith("treeBudgetRemaining", budget("1", 1)), "treeBudgetRemaining missing runs/credits"},
        {cascadeWith("treeBudgetRemaining", budget(100000, 50000000)), ""},
        {cascadeWith("treeBudgetRemaining", budget(100001, 1)), "treeBudgetRemaining out of range"},
        {cascadeWith("treeBudgetRemaining", budget(1, 50000001)), "treeBudgetRemaining out of range"},
        {cascadeWith("treeBudgetRemaining", budget(infinity, 1)), "treeBudgetRemaining out of range"},
        {cascadeWith("originHost", std::string(254, 'x')), "originHost missing or too long"},
        {cascadeWith("originHost", std::string(253, 'x')), ""},
        {cascadeWith("originHost", ""), "originHost missing or too long"},
        {cascadeWith("hostPath", "here"), "hostPath missing"},
        {cascadeWith("hostPath", hosts(0)), "hostPath must hold 1...64 entries"},
        {cascadeWith("hostPath", JSONArray(65, 1)), "hostPath must hold 1...64 entries"},
        {cascadeWith("hostPath", hosts(64)), ""},
        {cascadeWith("hostPath", JSONArray{"h", 1}), "hostPath entries must be strings"},
    };
    for (const auto& [payload, reason] : cases) {
        const auto decoded = CascadeExtensionV1::decode(payload);
        EXPECT_EQ(decoded ? "" : decoded.error().reason, reason) << payload.serialized();
    }
    EXPECT_EQ(CascadeExtensionV1::decode(cascadePayload.encoded()), cascadePayload);
    EXPECT_EQ(CascadeExtensionV1::decode(cascadeWith("triggerDepth", 64.9))->triggerDepth, 64);
}

TEST(CascadeExtensionTests, ThePathGrowsToItsEndAndBetraysALoop) {
    auto next = cascadePayload.forwarding("third", 3, {9, 400});
    EXPECT_EQ(next, (CascadeExtensionV1{3, "root", {9, 400}, "here", {"here", "there", "third"}}));
    for (int i = 0; i < 70; ++i) next = next.forwarding("more", 4, {1, 1});
    EXPECT_EQ(next.hostPath.size(), 64U);
    EXPECT_TRUE(CascadeExtensionV1::decode(next.encoded()));

    const CascadeExtensionV1 foreign{1, "r", {1, 1}, "origin", {"a", "b", "c"}};
    EXPECT_TRUE(foreign.suspectsSelfLoop({"origin"}));
    EXPECT_TRUE(foreign.suspectsSelfLoop({"x", "b"}));
    EXPECT_FALSE(foreign.suspectsSelfLoop({"x"}));
}

TEST(CascadeExtensionTests, ABudgetOnlyShrinks) {
    using Budget = CascadeTreeBudget;
    EXPECT_EQ((Budget{3, 900}.combined({5, 100})), (Budget{3, 100}));
    EXPECT_EQ((Budget{3, 900}.spendingOneRun(100)), (Budget{2, 800}));
    EXPECT_EQ((Budget{0, 5}.spendingOneRun(INT64_MAX)), (Budget{0, 0}));
    EXPECT_TRUE((Budget{0, 5}.isExhausted()));
    EXPECT_TRUE((Budget{5, 0}.isExhausted()));
    EXPECT_FALSE((Budget{1, 1}.isExhausted()));
}

TEST(MailExtensionTests, EachFaultHasItsReason) {
    const auto reasonFor = [](std::string_view text) {
        const auto decoded = MailExtensionV1::decode(*JSONValue::parse(text));
        return decoded ? "" : decoded.error().reason;
    };
    EXPECT_EQ(reasonFor("[]"), "not an object");
    EXPECT_EQ(reasonFor(R"({"subject":"","kind":"fyi"})"), "subject missing");
    EXPECT_EQ(reasonFor(R"({"subject":"s","kind":1})"), "kind missing");
    EXPECT_EQ(reasonFor(R"({"subject":"s","kind":"spam"})"), "kind not a known value: spam");
    EXPECT_EQ(reasonFor(R"({"subject":"s","kind":"fyi","priority":"high"})"),
              "priority not a known value: high");
    EXPECT_EQ(reasonFor(R"({"subject":"s","kind":"fyi","dueBy":"soon"})"),
              "dueBy is not an RFC 3339 date-time");
    const auto lenient = MailExtensionV1::decode(
        *JSONValue::parse(R"({"subject":"s","kind":"fyi","priority":7,"dueBy":1,"relatedTaskId":[]})"));
    EXPECT_EQ(lenient, (MailExtensionV1{.subject = "s", .kind = MailKind::fyi}));
}

TEST(MailExtensionTests, TheTasksKeyDiffersBetweenMessageAndStore) {
    const MailExtensionV1 mail{"s", MailKind::review, MailPriority::urgent, MeshInstant{{1}}, "t"};
    EXPECT_EQ(mail.encoded().serialized(),
              R"({"dueBy":"1970-01-01T00:00:00.001Z","kind":"review","priority":"urgent",)"
              R"("relatedTaskId":"t","subject":"s"})");
    EXPECT_EQ(MailExtensionV1::decode(mail.encoded()), mail);
    EXPECT_NE(encodeJSON(mail).find("\"relatedTaskID\":\"t\""), std::string::npos);
}

TEST(RoomExtensionTests, SenderAndAddresseesAreObjectsOnTheWire) {
    RoomExtensionV1 room{.roomId = "r", .workspaceId = "w", .senderHandle = *MeshHandle::make("ada")};
    const auto sparse = room.encoded();
    EXPECT_EQ(sparse["to"], nullptr);
    EXPECT_EQ(RoomExtensionV1::decodeSender(sparse), room.senderHandle);
    room.senderRef = "ref";
    room.messageKind = MeshMessageKind::agentReply;
    room.to = {*MeshHandle::make("bob")};
    EXPECT_EQ(room.encoded().serialized(),
              R"({"messageKind":"agent_reply","postedAt":"1970-01-01T00:00:00.000Z","roomId":"r",)"
              R"("sender":{"actorType":"cli_worker","handle":"ada","ref":"ref"},"to":[{"handle":"bob"}],)"
              R"("visibility":"room","workspaceId":"w"})");
    for (const auto* text : {"1", R"({"sender":"ada"})", R"({"sender":{"handle":7}})",
                             R"({"sender":{"handle":"Ada"}})", R"({"sender":{}})"})
        EXPECT_EQ(RoomExtensionV1::decodeSender(*JSONValue::parse(text)), std::nullopt) << text;
}

TEST(A2AExtensionRegistryTests, NineAreDeclaredAndOneIsRequired) {
    const auto& declared = Registry::declarations();
    ASSERT_EQ(declared.size(), 9U);
    EXPECT_EQ(Registry::all().front(), Registry::room);
    EXPECT_EQ(Registry::requiredURIs(), std::set<std::string>{std::string(Registry::cascade)});
    for (const auto& extension : declared) {
        EXPECT_TRUE(extension.uri.starts_with(ExtensionBaseURI));
        EXPECT_EQ(extension.params.empty(), extension.uri != Registry::tarvo);
    }
    const auto& methods = *declared.back().params.find("methods")->arrayValue();
    ASSERT_EQ(methods.size(), 4U);
    for (const auto& method : methods) {
        const auto& name = *method.stringValue();
        const auto found = Registry::tarvoMethod(name);
        ASSERT_TRUE(found) << name;
        EXPECT_EQ(Registry::qualifiedName(*found), name);
    }
    EXPECT_FALSE(Registry::tarvoMethod("ListPeers"));
    EXPECT_FALSE(Registry::tarvoMethod(std::string(Registry::tarvo) + "/listPeers"));
}

TEST(A2AExtensionRegistryTests, AnActivationHeaderIsReadAsASet) {
    EXPECT_TRUE(Registry::parseActivation(std::nullopt).empty());
    EXPECT_EQ(Registry::parseActivation(" a , ,b,a"), (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(Registry::renderActivation({"b", "a"}), "b, a");
    std::string hostile;
    for (int i = 0; i < 100'000; ++i) hostile += std::to_string(i) + ",";
    EXPECT_EQ(Registry::parseActivation(hostile).size(), Registry::maxActivatedURIs);
    std::string repeated;
    for (int i = 0; i < 1000; ++i) repeated += "a,";
    EXPECT_EQ(Registry::parseActivation(repeated + "b"), (std::set<std::string>{"a", "b"}));
}

TEST(A2AExtensionRegistryTests, AMessageMustActivateAndCarryASoundCascade) {
    const std::string uri(Registry::cascade);
    const Registry::AdmissionFailure missing{Registry::AdmissionFailure::Kind::missingRequiredExtension, uri};
    A2AMessage message;
    EXPECT_EQ(Registry::admit({}, message), missing);
    EXPECT_EQ(Registry::admit({uri}, message), missing);
    message.metadata.set(uri, cascadePayload.encoded());
    EXPECT_EQ(Registry::admit({"other"}, message), missing);
    message.metadata.set(Registry::mail, 1);
    message.metadata.set("unknown", {});
    EXPECT_EQ(Registry::admit({uri}, message), std::nullopt);

    message.metadata.set(uri, "text");
    const auto refused = Registry::admit({uri}, message);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message(), "Invalid payload for " + uri + ": not an object");
    EXPECT_EQ(refused->errorCode(), A2AErrorCode::invalidParams);
    EXPECT_EQ(missing.message(), "Required extension not supported: " + uri);
    EXPECT_EQ(missing.errorCode(), A2AErrorCode::extensionSupportRequired);
}

}  // namespace
}  // namespace tarvo
