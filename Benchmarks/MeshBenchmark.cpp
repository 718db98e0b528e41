// What the mesh decides before anything runs, how long a token's lookup takes by where its match stands, a
// flood of mail, and reading a reply beside only looking at its bytes.

#include <benchmark/benchmark.h>

#include <cstring>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Mesh/CascadeAdmission.hpp"
#include "Mesh/MeshCapabilityLedger.hpp"
#include "Mesh/MeshMailbox.hpp"
#include "Mesh/MeshRoutingRules.hpp"
#include "Mesh/ProviderOutput.hpp"

namespace tarvo {
namespace {

constexpr int agentCount = 1'000;

void routeMessage(benchmark::State& state) {
    const auto sender = *MeshHandle::make("builder");
    const auto recipient = *MeshHandle::make("critic");
    const std::set<MeshHandle> addressees{recipient};
    std::set<MeshHandle> muted;
    std::unordered_set<std::string> recent;
    for (int i = 0; i < 20; ++i) {
        muted.insert(*MeshHandle::make("muted-" + std::to_string(i)));
        recent.insert(MeshRoutingRules::normalised("An earlier message, number " + std::to_string(i)));
    }
    std::string body;
    while (body.size() < 400) body += "Please look at the parser once more; Line 12 is wrong.\n";
    const MeshRoutingContext context{.sender = sender,
                                     .recipient = recipient,
                                     .addressees = addressees,
                                     .mutedSenders = muted,
                                     .cascadeRunsRemaining = 3,
                                     .recentBodies = recent,
                                     .body = body};
    if (!MeshRoutingRules::decide(context).isDelivered()) state.SkipWithError("the message is not delivered");
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(MeshRoutingRules::decide(context));
}
BENCHMARK(routeMessage)->Name("RoutingDecision");

/// Turns of 8 runs for each root, all of them admitted.
void admitTurn(benchmark::State& state) {
    constexpr std::size_t turnCount = 100'000;
    std::vector<CascadeAdmission::Turn> turns;
    UUID root;
    for (std::size_t i = 0; i < turnCount; ++i) {
        if (i % 8 == 0) root = UUID::random();
        turns.push_back({root, UUID::random(), UUID::random(), CascadeAdmission::AgentReply{1}, 0, {}});
    }
    CascadeAdmission cascade;
    cascade.maxCascadeDepth = 2;
    std::size_t next = 0;
    for ([[maybe_unused]] auto _ : state) {
        if (next == turnCount) {
            state.PauseTiming();
            cascade = {};
            cascade.maxCascadeDepth = 2;
            next = 0;
            state.ResumeTiming();
        }
        const auto admission = cascade.admit(turns[next++]);
        if (admission.index() != 0) state.SkipWithError("a turn was refused");
    }
}
BENCHMARK(admitTurn)->Name("Admission/UpTo100000Remembered");

void refuseTurn(benchmark::State& state) {
    CascadeAdmission cascade;
    const CascadeAdmission::Turn turn{{}, {}, {}, CascadeAdmission::AgentReply{1}, 0, {}};
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(cascade.admit(turn));
}
BENCHMARK(refuseTurn)->Name("Admission/DepthCeiling");

enum class Place { first, middle, last, absent };

void lookUpToken(benchmark::State& state, Place place) {
    MeshCapabilityLedger ledger;
    // The ledger walks its tokens in the order in which they came.
    std::vector<std::string> tokens;
    for (int i = 0; i < agentCount; ++i)
        tokens.push_back(ledger.issue(UUID::random(), MeshHandle::unknown()));
    const auto& token = place == Place::first    ? tokens.front()
                        : place == Place::middle ? tokens[agentCount / 2]
                                                 : tokens.back();
    const auto asked = place == Place::absent ? std::string(token.size(), '0') : token;
    if (ledger.agentID(asked).has_value() == (place == Place::absent)) state.SkipWithError("wrong answer");
    for ([[maybe_unused]] auto _ : state) benchmark::DoNotOptimize(ledger.agentID(asked));
}
BENCHMARK_CAPTURE(lookUpToken, first, Place::first)->Name("TokenAmong1000/First");
BENCHMARK_CAPTURE(lookUpToken, middle, Place::middle)->Name("TokenAmong1000/Middle");
BENCHMARK_CAPTURE(lookUpToken, last, Place::last)->Name("TokenAmong1000/Last");
BENCHMARK_CAPTURE(lookUpToken, absent, Place::absent)->Name("TokenAmong1000/Absent");

/// Every box is full, so each message drops an older one.
void floodMailbox(benchmark::State& state) {
    std::vector<UUID> agents(agentCount);
    for (auto& agent : agents) agent = UUID::random();
    MeshMailbox mailbox;
    MeshMailbox::Entry entry;
    entry.text = std::string(400, 'x');
    std::size_t next = 0;
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(mailbox.deposit(entry, agents[next++ % agents.size()]));
    if (mailbox.pendingAgentIDs().size() > agents.size()) state.SkipWithError("too many boxes");
}
BENCHMARK(floodMailbox)->Name("MailboxFlood/1000Agents");

/// A session's output: mostly what tools answered, and some texts.
std::string sessionOutput() {
    std::string output;
    const std::string tool = R"({"type":"user","message":{"content":[{"type":"tool_result","content":")" +
                             std::string(8'000, 'r') + "\"}]}}\n";
    const std::string text =
        R"({"type":"assistant","message":{"content":[{"type":"text","text":"One step of the work is done."}]}})"
        "\n";
    while (output.size() < (std::size_t{32} << 20)) output += tool + text;
    return output + R"({"type":"result","total_cost_usd":0.25,"usage":{"input_tokens":1,"output_tokens":2}})"
                    "\n";
}

const std::string& sharedOutput() {
    static const std::string output = sessionOutput();
    return output;
}

void countBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(sharedOutput().size()));
}

void extractReply(benchmark::State& state) {
    const auto& output = sharedOutput();
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(ProviderReplyExtractor::extract(output, "claude"));
    countBytes(state);
}
BENCHMARK(extractReply)->Name("Reply/32MB");

void findLineEnds(benchmark::State& state) {
    const auto& output = sharedOutput();
    for ([[maybe_unused]] auto _ : state) {
        const char* at = output.data();
        const char* const end = at + output.size();
        std::size_t lines = 0;
        while (const void* found = std::memchr(at, '\n', static_cast<std::size_t>(end - at))) {
            at = static_cast<const char*>(found) + 1;
            ++lines;
        }
        benchmark::DoNotOptimize(lines);
    }
    countBytes(state);
}
BENCHMARK(findLineEnds)->Name("Reply/32MB/OnlyFindingLineEnds");

void extractUsage(benchmark::State& state) {
    const auto& output = sharedOutput();
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(ProviderUsageExtractor::extract(output, "claude"));
}
BENCHMARK(extractUsage)->Name("Usage/32MB");

}  // namespace
}  // namespace tarvo

BENCHMARK_MAIN();
