#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "Mesh/A2ACapabilityDigest.hpp"
#include "Mesh/MeshA2AAcceptance.hpp"
#include "Mesh/MeshCapabilityLedger.hpp"
#include "Mesh/MeshCapabilityTiering.hpp"

namespace tarvo {
namespace {

const MeshHandle builder = *MeshHandle::make("builder");
const MeshHandle critic = *MeshHandle::make("critic");

TEST(MeshCapabilityLedgerTests, AnAgentHasOneTokenAndATokenOneAgent) {
    const auto first = UUID::random();
    const auto second = UUID::random();
    MeshCapabilityLedger ledger;
    EXPECT_EQ(ledger.agentID(std::string_view()), std::nullopt);
    const auto old = ledger.issue(first, builder);
    const auto current = ledger.issue(first, builder);
    EXPECT_TRUE(MeshCapabilityToken::isWellFormed(current));
    EXPECT_NE(old, current);
    EXPECT_EQ(ledger.agentID(old), std::nullopt);
    EXPECT_EQ(ledger.agentID(current), first);
    EXPECT_EQ(ledger.tokenByAgent().size(), 1U);

    // A file that was copied from one home to the other.
    EXPECT_EQ(ledger.issue(second, critic, current), current);
    EXPECT_EQ(ledger.agentID(current), second);
    EXPECT_EQ(ledger.token(first), std::nullopt);
    // What was lost to another is not taken from it.
    ledger.revoke(first);
    EXPECT_EQ(ledger.agentID(current), second);
    ledger.revoke(second);
    EXPECT_EQ(ledger.agentID(current), std::nullopt);
    EXPECT_TRUE(ledger.tokenByAgent().empty() && ledger.handleByAgent().empty());
}

TEST(MeshCapabilityLedgerTests, AHandleLeadsToWhoeverHoldsIt) {
    const auto first = UUID::random();
    const auto second = UUID::random();
    MeshCapabilityLedger ledger;
    ledger.issue(first, builder);
    ledger.issue(second, builder);
    EXPECT_EQ(ledger.agentID(builder), second);
    ledger.issue(second, critic);
    EXPECT_EQ(ledger.agentID(builder), first);
    EXPECT_EQ(ledger.agentID(critic), second);
    EXPECT_EQ(ledger.handle(second), critic);
    ledger.revoke(first);
    EXPECT_EQ(ledger.agentID(builder), std::nullopt);
}

TEST(MeshCapabilityLedgerTests, EveryTokenOfManyLeadsToItsAgent) {
    MeshCapabilityLedger ledger;
    std::vector<std::pair<std::string, UUID>> issued;
    for (int i = 0; i < 100; ++i) {
        const auto agent = UUID::random();
        issued.emplace_back(ledger.issue(agent, builder), agent);
    }
    for (const auto& [token, agent] : issued) EXPECT_EQ(ledger.agentID(token), agent);
    EXPECT_EQ(ledger.agentID(issued[0].first.substr(1)), std::nullopt);
    EXPECT_TRUE(MeshCapabilityLedger::constantTimeEquals("", ""));
    for (const auto text : {"", "0123", "G123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef",
                            "A123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef"})
        EXPECT_FALSE(MeshCapabilityToken::isWellFormed(text)) << text;
}

TEST(MeshA2AAcceptanceTests, AsksInOneOrder) {
    MeshCapabilityLedger ledger;
    MeshThreadRegistry threads;
    const auto agent = UUID::random();
    const auto token = ledger.issue(agent, builder);
    const auto other = ledger.issue(UUID::random(), critic);
    const auto thread = threads.send(critic, builder, &UUID::random).id;
    const auto closed = threads.send(builder, critic, &UUID::random).id;
    threads.cancel(closed);
    using namespace MeshA2AAcceptance;
    const std::tuple<std::string, UUID, Decision> rows[] = {
        {token, thread, Accepted{agent, builder}},
        {other, thread, RejectedNotThreadRecipient{builder}},
        {token, closed, RejectedThreadClosed{}},
        {token, UUID::random(), RejectedUnknownThread{}},
        {"guess", UUID::random(), RejectedUnknownToken{}},
    };
    for (const auto& [presented, named, expected] : rows) {
        const auto decision = decide(presented, named, ledger, threads);
        EXPECT_EQ(decision, expected);
        EXPECT_EQ(isAccepted(decision), expected.index() == 0);
    }
}

TEST(MeshCapabilityTieringTests, EachContextHoldsItsTier) {
    using Tier = MeshCapabilityTier;
    using Reason = MeshIgnoreReason;
    constexpr auto given = std::nullopt;
    struct Row {
        MeshCapabilityContext context;
        std::optional<Tier> tier;
        /// Why reference, read and deliver are refused.
        std::array<std::optional<Reason>, 3> refusals;
    };
    const Row rows[] = {
        {{false, true, true, true},
         given,
         {Reason::crossHostUnreachable, Reason::crossHostUnreachable, Reason::crossHostUnreachable}},
        {{true, false, true, true},
         Tier::reference,
         {given, Reason::recipientNotRunnable, Reason::recipientNotRunnable}},
        {{true, true, false, true}, Tier::read, {given, given, Reason::recipientNotRunnable}},
        {{true, true, true, false}, Tier::read, {given, given, Reason::deliveryRequiresTeamAdmission}},
        {{true, true, true, true}, Tier::deliver, {given, given, given}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(MeshCapabilityTiering::profile(row.context).tier, row.tier);
        for (const auto tier : {Tier::reference, Tier::read, Tier::deliver}) {
            EXPECT_EQ(MeshCapabilityTiering::admit(tier, row.context).reason(),
                      row.refusals[static_cast<std::size_t>(tier)]);
        }
    }
}

TEST(A2ACapabilityDigestTests, ACardAsRows) {
    A2AAgentCard card;
    card.name = "builder";
    card.capabilities.streaming = true;
    card.capabilities.extensions = {{"https://a.invalid/a2a/ext/mail/v1", "Mail", true, {}}};
    const A2ACapabilityDigest bare(card);
    EXPECT_EQ(bare.endpoint, std::nullopt);
    EXPECT_EQ(bare.headline(), "0 skills · 1 extension");
    EXPECT_EQ(bare.extensions[0].shortName, "mail/v1");
    EXPECT_TRUE(bare.extensions[0].isRequired);
    EXPECT_TRUE(bare.capabilities[0].isSupported && !bare.capabilities[1].isSupported);
    card.supportedInterfaces = {{"http://one", "JSONRPC", {}, "1.0"}, {"http://two", "JSONRPC", {}, "1.0"}};
    card.skills = {{"reply", "Reply", "Answers", {"chat"}}};
    card.capabilities.extensions.clear();
    const A2ACapabilityDigest digest(card);
    EXPECT_EQ(digest.endpoint, "http://one");
    EXPECT_EQ(digest.headline(), "1 skill · 0 extensions");
    EXPECT_EQ(digest.skills[0].detail, "Answers");
    for (const auto& [uri, name] : {std::pair{"", ""}, {"//", "//"}, {"one/", "one/"}, {"/a//b/", "a/b"}})
        EXPECT_EQ(A2ACapabilityDigest::extensionShortName(uri), name);
}

}  // namespace
}  // namespace tarvo
