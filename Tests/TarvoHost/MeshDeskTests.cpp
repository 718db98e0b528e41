#include "TarvoHost/MeshDesk.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <thread>

#include "Platform/Files.hpp"
#include "Platform/SimulatedClock.hpp"
#include "RunningHost.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

/// Agents a to f of one workspace, g of another, and h without a program; a desk over them that can be opened
/// anew.
class MeshDeskTests : public testing::Test {
  protected:
    MeshDeskTests() {
        EXPECT_TRUE(createDirectories(paths_.roster().parent_path(), 0700));
        const auto here = UUID::random();
        const auto there = UUID::random();
        EXPECT_TRUE(
            saveState(paths_.workspaces(), WorkspaceList{{{here, "Here", {}}, {there, "There", {}}}, here}));
        for (const auto* name : {"a", "b", "c", "d", "e", "f", "g", "h"}) {
            auto agent = agentNamed(name);
            agent.defaultProviderID = "claude";
            agent.workspaceID = here;
            agents_.push_back(std::move(agent));
        }
        agents_[6].workspaceID = there;
        agents_[7].defaultProviderID.reset();
        writeRoster(paths_, agents_);
        directory_ = AgentDirectory::open(paths_, clock_, notices_).value();
        open();
    }

    void open(MeshLimits limits = {}) {
        desk_ = MeshDesk::open({paths_, *directory_, clock_, troubles_,
                                [this](const UUID& id) { return running_.count(id) > 0; }},
                               notices_, limits)
                    .value();
    }
    [[nodiscard]] const UUID& id(char name) const { return agents_[static_cast<std::size_t>(name - 'a')].id; }
    static MeshHandle handle(char name) { return MeshHandle::make(std::string(1, name)).value(); }
    auto send(char from, char to, const std::string& text) {
        return desk_->send({.from = id(from), .text = text}, handle(to));
    }
    auto reply(char from, const UUID& thread, const std::string& text) {
        return desk_->reply({.from = id(from), .text = text}, thread);
    }
    std::string refusal(const Result<MeshDesk::Sent, MeshRefusal>& sent) {
        return sent ? "sent" : sent.error().message;
    }
    static TaskEnvelope contract() {
        TaskEnvelope task;
        task.objective = "Count";
        task.outputFormat = "A number";
        task.toolAndSourceGuidance = "wc";
        task.boundaries = "None";
        task.filesAndInterfaces = {"README.md"};
        task.acceptanceCheck = {"true", "Look"};
        return task;
    }
    static TaskEnvelope::Evidence passing() {
        return {.acceptancePassed = true,
                .passFailCommand = "true",
                .passFailExitStatus = 0,
                .verifierPassed = true};
    }

    TemporaryDirectory home_;
    const HostPaths paths_{home_.path()};
    SimulatedClock clock_{Milliseconds{1'800'000'000'000}};
    HostNotices notices_;
    HostTroubles troubles_;
    std::vector<AgentRosterRecord> agents_;
    std::set<UUID> running_;
    std::unique_ptr<AgentDirectory> directory_;
    std::unique_ptr<MeshDesk> desk_;
};

TEST_F(MeshDeskTests, HandlesAreDistinctAndNeverThePersons) {
    auto agents = agents_;
    for (const auto* name : {"A", "person", "日本", "名前"}) agents.push_back(agentNamed(name));
    for (std::size_t i = 8; i < agents.size(); ++i) agents[i].homeSlug = "home" + std::to_string(i);
    writeRoster(paths_, agents);
    directory_ = AgentDirectory::open(paths_, clock_, notices_).value();
    open();
    std::set<MeshHandle> handles;
    for (const auto& agent : agents) handles.insert(desk_->handle(agent.id).value());
    EXPECT_EQ(handles.size(), agents.size());
    EXPECT_EQ(handles.count(MeshHandle::make("person").value()), 0U);
    EXPECT_EQ(handles.count(MeshHandle::unknown()), 0U);
    EXPECT_EQ(desk_->agentID(MeshHandle::make("person").value()), MeshDesk::personID);
}

TEST_F(MeshDeskTests, AHandleIsKeptAndNobodyElses) {
    const auto given = desk_->send({.from = id('a'), .envelope = contract()}, handle('b'));
    ASSERT_TRUE(given);
    const auto reopen = [&](const std::vector<AgentRosterRecord>& agents) {
        writeRoster(paths_, agents);
        directory_ = AgentDirectory::open(paths_, clock_, notices_).value();
        open();
    };
    auto agents = agents_;
    agents[1].name = "Renamed";
    agents[0].name = "b";
    reopen(agents);
    EXPECT_EQ(desk_->handle(id('b')), handle('b'));
    EXPECT_EQ(desk_->handle(id('a')), handle('a'));
    EXPECT_EQ(desk_->mail(id('b')).size(), 1U);

    agents.erase(agents.begin() + 1);
    agents.push_back(agentNamed("b"));
    agents.back().homeSlug = "later";
    reopen(agents);
    EXPECT_NE(desk_->handle(agents.back().id), handle('b'));
    EXPECT_FALSE(desk_->task(agents.back().id, given->taskID));
    EXPECT_TRUE(desk_->task(id('a'), given->taskID));
}

TEST_F(MeshDeskTests, ATokenOutlivesTheHostAndIsNobodyElses) {
    const auto home = [&](char name) { return paths_.agentHomes() / std::string(1, name); };
    const auto file = [&](char name) { return TarvoPaths::agentCredentialFile(home(name)); };
    ASSERT_TRUE(desk_->provide(agents_[0], home('a')));
    const auto text = readFile(file('a'), 4096).value();
    const auto token = Json::parse(text).at("agentToken").get<std::string>();
    struct stat status {};
    ASSERT_EQ(::stat(file('a').c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777U, 0600U);
    EXPECT_EQ(desk_->agent(token), id('a'));

    // B's own file names A's token, under further members and open permissions.
    ASSERT_TRUE(createDirectories(file('b').parent_path()));
    ASSERT_TRUE(writeFileAtomically(file('b'), R"({"agentToken":")" + token + R"(","mine":1})", 0666));
    open();
    ASSERT_TRUE(desk_->provide(agents_[0], home('a')));
    ASSERT_TRUE(desk_->provide(agents_[1], home('b')));
    EXPECT_EQ(desk_->agent(token), id('a'));
    const auto own = Json::parse(readFile(file('b'), 4096).value());
    EXPECT_EQ(desk_->agent(own.at("agentToken").get<std::string>()), id('b'));
    EXPECT_EQ(own.at("mine"), 1);
    ASSERT_EQ(::stat(file('b').c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777U, 0600U);

    desk_->revoke(id('a'));
    EXPECT_EQ(desk_->agent(token), std::nullopt);
}

TEST_F(MeshDeskTests, RefusesByRuleBeforeAnythingIsSpent) {
    ASSERT_TRUE(desk_->setMuted(id('c'), id('a'), true));
    MeshDesk::Outgoing looping{.from = id('a'), .text = "Round"};
    looping.claim = CascadeExtensionV1{.rootTriggerId = "r",
                                       .treeBudgetRemaining = {1, 1},
                                       .originHost = "elsewhere",
                                       .hostPath = {"elsewhere", "localhost"}};
    auto spent = looping;
    spent.claim->hostPath = {"elsewhere"};
    spent.claim->treeBudgetRemaining = {0, 5};
    auto deep = spent;
    deep.claim->treeBudgetRemaining = {5, 5};
    deep.claim->triggerDepth = 3;
    auto nulled = contract();
    nulled.boundaries = std::string("a\0b", 3);
    const std::vector<std::pair<std::string, std::string>> cases = {
        {refusal(send('a', 'a', "x")), "can't message itself"},
        {refusal(send('a', 'c', "x")), "muted"},
        {refusal(send('a', 'g', "x")), "requires shared team or channel membership"},
        {refusal(send('a', 'h', "x")), "no local CLI"},
        {refusal(send('a', 'z', "x")), "no agent with the handle z"},
        {refusal(send('a', 'b', " \n")), "no text"},
        {refusal(send('a', 'b', std::string(16'385, 'x'))), "16385 bytes"},
        {refusal(send('a', 'b', std::string("a\0b", 3))), "null character"},
        {refusal(desk_->send({.from = id('a'), .envelope = nulled}, handle('b'))), "null character"},
        {refusal(desk_->send(looping, handle('b'))), "has been here before"},
        {refusal(desk_->send(spent, handle('b'))), "budget of runs or credits is spent"},
        {refusal(desk_->send(deep, handle('b'))), "4 hops"},
        {refusal(reply('a', UUID::random(), "x")), "There is no thread"},
    };
    for (const auto& [told, words] : cases) EXPECT_NE(told.find(words), std::string::npos) << told;
    EXPECT_TRUE(desk_->mail(std::nullopt).empty());
    EXPECT_TRUE(desk_->tasks().empty());
    ASSERT_TRUE(desk_->setStopped(true));
    EXPECT_NE(refusal(send('a', 'b', "x")).find("Agent conversations are stopped."), std::string::npos);
    open();
    EXPECT_NE(refusal(send('a', 'b', "x")).find("Agent conversations are stopped."), std::string::npos);
    ASSERT_TRUE(desk_->setStopped(false));
    EXPECT_TRUE(send('a', 'b', std::string(16'384, 'x')));
}

TEST_F(MeshDeskTests, OneMessageIsTakenOnce) {
    const MeshDesk::Outgoing message{.from = id('a'), .messageID = "m1", .text = "Do it"};
    ASSERT_TRUE(desk_->send(message, handle('b')));
    auto again = message;
    again.text = "Do it, said otherwise";
    EXPECT_NE(refusal(desk_->send(again, handle('b'))).find("taken already"), std::string::npos);
    EXPECT_NE(refusal(send('a', 'b', "DO  it")).find("Identical to a message"), std::string::npos);
    // The same id in another's hands, or to somebody else, is another message.
    EXPECT_TRUE(desk_->send({.from = id('c'), .messageID = "m1", .text = "Do it"}, handle('b')));
    EXPECT_TRUE(desk_->send(message, handle('d')));
    EXPECT_EQ(desk_->mail(id('b')).size(), 2U);
}

TEST_F(MeshDeskTests, AChainEndsByDepthAndAnAnswerComesBackToWhereItWasAsked) {
    std::vector<UUID> threads;
    for (const char from : {'a', 'b', 'c'}) {
        const auto sent = send(from, static_cast<char>(from + 1), "Go on");
        ASSERT_TRUE(sent) << sent.error().message;
        threads.push_back(sent->threadID);
        EXPECT_EQ(desk_->read(id(static_cast<char>(from + 1))).mail.size(), 1U);
    }
    EXPECT_NE(refusal(send('d', 'e', "Go on")).find("would be 4 hops from what began it, and it ends at 3"),
              std::string::npos);
    // Answers may go all the way back, above the ceiling too.
    for (const char from : {'d', 'c', 'b'}) {
        ASSERT_TRUE(reply(from, threads[static_cast<std::size_t>(from - 'b')], "Done"));
        EXPECT_EQ(desk_->read(id(static_cast<char>(from - 1))).mail.size(), 1U);
    }
    // Each is again as far from the beginning as when it asked.
    EXPECT_TRUE(send('c', 'f', "One more"));
    EXPECT_NE(refusal(send('d', 'f', "One more")).find("4 hops"), std::string::npos);
    // What comes after a long while is no part of it any more.
    clock_.advance(3'600'001);
    EXPECT_TRUE(send('d', 'f', "Something new"));
}

TEST_F(MeshDeskTests, ABudgetIsSpentAndStillEveryAnswerComesThrough) {
    open({.mailboxDepth = 100, .maxRunsPerCascade = 6, .maxQueuedRuns = 100});
    std::vector<std::pair<char, UUID>> asked;
    std::string words;
    for (const char to : {'b', 'c', 'd', 'e'}) {
        const auto sent = send('a', to, "Work");
        if (sent) asked.emplace_back(to, sent->threadID);
        words = refusal(sent);
    }
    // Three questions, and a run set aside for the answer of each.
    ASSERT_EQ(asked.size(), 3U);
    EXPECT_NE(words.find("This chain has used up its run budget."), std::string::npos);
    for (const auto& [from, thread] : asked) EXPECT_EQ(refusal(reply(from, thread, "Done")), "sent");
    EXPECT_NE(refusal(send('a', 'e', "More")).find("run budget"), std::string::npos);
}

TEST_F(MeshDeskTests, WaitingMessagesOfOneChainAreBoundedUntilTheyAreRead) {
    open({.mailboxDepth = 100, .maxQueuedRuns = 2});
    ASSERT_TRUE(send('a', 'b', "1"));
    ASSERT_TRUE(send('a', 'c', "2"));
    const auto refused = send('a', 'd', "3");
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().error->retryable);
    desk_->read(id('b'));
    EXPECT_TRUE(send('a', 'd', "3"));
}

TEST_F(MeshDeskTests, WhatIsGivenUpIsToldAndItsThreadEnds) {
    const auto first = send('a', 'b', "first");
    ASSERT_TRUE(first);
    for (const char from : {'c', 'd', 'e'}) ASSERT_TRUE(send(from, 'b', "later"));
    const auto last = send('f', 'b', "last");
    ASSERT_TRUE(last);
    EXPECT_TRUE(last->evictedOldest);
    EXPECT_EQ(desk_->mail(id('b')).size(), 4U);
    EXPECT_EQ(desk_->task(id('a'), first->taskID)->envelope.state, A2ATaskState::failed);
    const auto inbox = desk_->read(id('a'));
    ASSERT_EQ(inbox.notices.size(), 1U);
    EXPECT_NE(inbox.notices[0].find("[system:liveness] b did not take the thread"), std::string::npos);
    EXPECT_NE(refusal(reply('b', first->threadID, "late")).find("is closed"), std::string::npos);
    desk_->revoke(id('b'));
    for (const char from : {'c', 'd', 'e', 'f'}) EXPECT_FALSE(desk_->read(id(from)).notices.empty()) << from;
    const auto late = desk_->send({.from = id('b'), .text = "Late"}, MeshHandle::make("person").value());
    EXPECT_NE(refusal(late).find("You take no part"), std::string::npos);
    EXPECT_TRUE(desk_->mail(std::nullopt).empty());
}

TEST_F(MeshDeskTests, AnAnswerThatMadeRoomIsToldToWhoAsked) {
    for (const char worker : {'b', 'c', 'd', 'e', 'f'}) {
        const auto asked = send('a', worker, "Well?");
        ASSERT_TRUE(asked);
        desk_->read(id(worker));
        ASSERT_TRUE(reply(worker, asked->threadID, "Yes"));
    }
    const auto inbox = desk_->read(id('a'));
    EXPECT_EQ(inbox.mail.size(), 4U);
    ASSERT_EQ(inbox.notices.size(), 1U);
    EXPECT_NE(inbox.notices[0].find("The answer of b on thread"), std::string::npos) << inbox.notices[0];
}

TEST_F(MeshDeskTests, AWorkersEndIsToldToWhoWaits) {
    running_.insert(id('b'));
    const auto sent = send('a', 'b', "Work");
    ASSERT_TRUE(sent);
    EXPECT_TRUE(sent->recipientRuns);
    desk_->read(id('b'));
    EXPECT_TRUE(desk_->read(id('a')).notices.empty());
    running_.clear();
    const auto told = desk_->read(id('a')).notices;
    ASSERT_EQ(told.size(), 1U);
    EXPECT_NE(told[0].find("b exited before producing a reply."), std::string::npos);
    EXPECT_TRUE(desk_->read(id('a')).notices.empty());
    EXPECT_EQ(refusal(reply('b', sent->threadID, "Back again")), "sent");
}

TEST_F(MeshDeskTests, ALaunchTakesWhatItWasGivenAndIsPartOfItsLaunchersTurn) {
    ASSERT_TRUE(send('a', 'b', "one"));
    const auto opening = desk_->opening(id('b'));
    ASSERT_EQ(opening.messageIDs.size(), 1U);
    ASSERT_TRUE(send('c', 'b', "two"));
    desk_->begun(id('b'), opening.messageIDs, id('a'));
    ASSERT_EQ(desk_->mail(id('b')).size(), 1U);
    EXPECT_EQ(desk_->mail(id('b'))[0].text, "two");
    // B works for a's message, one hop on; whom it launches is two, and the next would be the fourth.
    desk_->begun(id('d'), {}, id('b'));
    desk_->begun(id('e'), {}, id('d'));
    EXPECT_NE(refusal(send('e', 'f', "x")).find("4 hops"), std::string::npos);
    desk_->begun(id('e'), {}, id('e'));
    EXPECT_NE(refusal(send('e', 'f', "x")).find("4 hops"), std::string::npos);
    EXPECT_TRUE(send('d', 'f', "x"));
}

TEST_F(MeshDeskTests, AContractOutlivesTheHostAndOnlyEvidenceCompletesIt) {
    auto forged = contract();
    forged.state = A2ATaskState::completed;
    forged.evidence = passing();
    const auto untouched = desk_->send({.from = id('a'), .text = "Please", .envelope = forged}, handle('b'));
    // One is the same only with the same contract.
    auto other = contract();
    other.objective = "Count again";
    EXPECT_TRUE(desk_->send({.from = id('a'), .text = "Please", .envelope = other}, handle('e')));
    other.id = UUID::random();
    EXPECT_NE(refusal(desk_->send({.from = id('a'), .text = "Please", .envelope = other}, handle('e')))
                  .find("Identical"),
              std::string::npos);
    other.objective = "Count once more";
    const auto second = desk_->send({.from = id('a'), .text = "Please", .envelope = other}, handle('e'));
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->isReused);
    EXPECT_TRUE(desk_->cancel(id('a'), second->taskID));
    const auto taken = desk_->send({.from = id('a'), .envelope = contract()}, handle('c'));
    ASSERT_TRUE(untouched && taken);
    desk_->read(id('c'));
    ASSERT_TRUE(send('a', 'd', "no contract"));
    open();
    EXPECT_EQ(desk_->tasks().size(), 4U);
    EXPECT_EQ(desk_->task(id('b'), untouched->taskID)->envelope.state, A2ATaskState::submitted);
    EXPECT_EQ(desk_->task(id('b'), untouched->taskID)->envelope.evidence, std::nullopt);
    EXPECT_FALSE(desk_->task(id('d'), untouched->taskID));
    ASSERT_EQ(desk_->mail(id('b')).size(), 1U);
    EXPECT_NE(desk_->mail(id('b'))[0].text.find("Accepted when this exits with 0: true"), std::string::npos);
    EXPECT_TRUE(desk_->mail(id('c')).empty());
    ASSERT_EQ(refusal(reply('c', taken->threadID, "Seven")), "sent");
    auto record = desk_->task(id('a'), taken->taskID).value();
    EXPECT_EQ(record.envelope.state, A2ATaskState::inputRequired);
    EXPECT_EQ(record.envelope.artifacts.at(0).location, "Seven");

    auto alone = passing();
    alone.verifierPassed.reset();
    EXPECT_TRUE(std::holds_alternative<AcceptanceGate::Block>(desk_->judge(taken->taskID, alone)->decision));
    EXPECT_NE(desk_->task(id('a'), taken->taskID)->envelope.state, A2ATaskState::completed);
    EXPECT_TRUE(
        std::holds_alternative<AcceptanceGate::Accept>(desk_->judge(taken->taskID, passing())->decision));
    open();
    EXPECT_EQ(desk_->task(id('a'), taken->taskID)->envelope.state, A2ATaskState::completed);
    EXPECT_FALSE(desk_->judge(taken->taskID, passing()));
    EXPECT_EQ(desk_->cancel(id('a'), taken->taskID).error().code, A2AErrorCode::taskNotCancelable);
    EXPECT_EQ(desk_->cancel(id('b'), untouched->taskID).error().code, A2AErrorCode::taskNotCancelable);
    EXPECT_TRUE(desk_->cancel(id('a'), untouched->taskID));
    EXPECT_TRUE(desk_->mail(id('b')).empty());
}

TEST_F(MeshDeskTests, WhatCannotBeReadIsLeftAsItIs) {
    ASSERT_TRUE(writeFileAtomically(paths_.meshChannels(), "[{\"damaged\":", 0600));
    const auto stray = paths_.meshTasks() / "stray.json";
    ASSERT_TRUE(writeFileAtomically(stray, "{", 0600));
    notices_.clear();
    open();
    EXPECT_EQ(notices_.size(), 2U);
    const auto refused = desk_->invite({.from = id('a'), .channel = "new", .members = {handle('b')}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(readFile(paths_.meshChannels(), 100).value(), "[{\"damaged\":");
    EXPECT_EQ(readFile(stray, 100).value(), "{");

    auto later = contract();
    const auto unknown = paths_.meshTasks() / (later.id.text() + ".json");
    ASSERT_TRUE(writeFileAtomically(unknown, "{\"version\":9}", 0600));
    EXPECT_NE(refusal(desk_->send({.from = id('a'), .envelope = later}, handle('b'))).find("that id already"),
              std::string::npos);
    EXPECT_EQ(readFile(unknown, 100).value(), "{\"version\":9}");
    later.id = UUID::random();
    ASSERT_TRUE(desk_->send({.from = id('a'), .envelope = later}, handle('b')));
    const auto known = paths_.meshTasks() / (later.id.text() + ".json");
    auto text = readFile(known, 10'000).value();
    text.insert(text.find('{') + 1, "\"later\":1,");
    ASSERT_TRUE(writeFileAtomically(known, text, 0600));
    open();
    EXPECT_EQ(desk_->mail(id('b')).size(), 1U);
    EXPECT_EQ(readFile(known, 10'000).value(), text);
}

TEST_F(MeshDeskTests, AChannelLetsMembersOfTwoWorkspacesWrite) {
    const auto made = desk_->invite({.from = id('a'), .channel = " release ", .members = {handle('g')}});
    ASSERT_TRUE(made) << made.error().message;
    EXPECT_EQ(made->name, "release");
    EXPECT_TRUE(send('a', 'g', "Welcome"));
    EXPECT_FALSE(send('b', 'g', "Me too"));
    EXPECT_FALSE(desk_->invite({.from = id('b'), .channel = "release", .members = {handle('c')}}));
    EXPECT_FALSE(desk_->invite({.from = id('a'), .channel = "two\nlines", .members = {handle('c')}}));
    EXPECT_FALSE(desk_->invite({.from = id('a'), .channel = "alone", .members = {handle('a')}}));
    const auto named = [&](std::size_t name, std::size_t description) {
        return desk_->invite({.from = id('a'),
                              .channel = std::string(name, 'n'),
                              .members = {handle('c')},
                              .taskDescription = std::string(description, 'd')});
    };
    EXPECT_TRUE(named(80, 2000));
    EXPECT_FALSE(named(81, 0));
    EXPECT_FALSE(named(80, 2001));
    const auto room = desk_->originate({.from = id('a'), .text = "All"},
                                       {.visibility = MeshVisibility::room, .channelID = made->id});
    ASSERT_TRUE(room);
    ASSERT_EQ(room->size(), 1U);
    EXPECT_EQ((*room)[0].recipient, handle('g'));
    open();
    EXPECT_EQ(desk_->channels(id('g')).size(), 1U);
    EXPECT_TRUE(desk_->channels(id('b')).empty());
}

TEST_F(MeshDeskTests, AZoneHearsWhatIsSaidInIt) {
    const auto zone = MeshHandle::make("kitchen").value();
    for (const char name : {'a', 'b'}) ASSERT_TRUE(desk_->setZone(id(name), zone));
    const auto told =
        desk_->originate({.from = id('a'), .text = "Lunch"}, {.visibility = MeshVisibility::zone});
    ASSERT_TRUE(told);
    ASSERT_EQ(told->size(), 1U);
    EXPECT_EQ((*told)[0].recipient, handle('b'));
    EXPECT_FALSE(desk_->originate({.from = id('c'), .text = "Lunch"}, {.visibility = MeshVisibility::zone}));
}

TEST_F(MeshDeskTests, ThePersonTalksAndIsAnswered) {
    EXPECT_EQ(desk_->talk(handle('b'), " ").outcome, HumanTalkOutcome{HumanTalkRefusal::emptyMessage});
    EXPECT_EQ(desk_->talk(handle('h'), "Hi").outcome,
              HumanTalkOutcome{HumanTalkRefusal::noProviderConfigured});
    EXPECT_EQ(desk_->talk(handle('z'), "Hi").outcome, HumanTalkOutcome{HumanTalkRefusal::notReachable});
    EXPECT_EQ(desk_->talk(handle('g'), "Hi").outcome, HumanTalkOutcome{});
    const auto again = desk_->talk(handle('g'), "Hi");
    EXPECT_EQ(again.outcome, HumanTalkOutcome{HumanTalkRefusal::notReachable});
    EXPECT_NE(again.rule.find("Identical to a message already delivered"), std::string::npos) << again.rule;
    ASSERT_TRUE(desk_->send({.from = id('b'), .text = "May I?"}, MeshHandle::make("person").value()));
    EXPECT_EQ(desk_->takePersonMail().size(), 1U);
    // What was asked is answered by what the person says next.
    EXPECT_EQ(desk_->talk(handle('b'), "Yes").outcome, HumanTalkOutcome{});
    EXPECT_NE(desk_->read(id('b')).rendered.find("person answered your thread"), std::string::npos);
    EXPECT_TRUE(desk_->awaiting(MeshDesk::personID).empty());
}

TEST_F(MeshDeskTests, KeepsWithinItsBoundsWhateverIsSent) {
    open(
        {.maxRunsPerCascade = 1'000'000, .maxQueuedRuns = 1'000'000, .maxClosedThreads = 10, .maxTasks = 20});
    std::vector<std::thread> writers;
    for (const char from : {'a', 'b', 'c', 'd'}) {
        writers.emplace_back([this, from] {
            for (int i = 0; i < 500; ++i) {
                const auto to = static_cast<char>('a' + (from - 'a' + 1 + i % 5) % 6);
                const auto sent = send(from, to, std::to_string(i));
                if (sent && i % 3 == 0) {
                    desk_->read(id(to));
                    (void)reply(to, sent->threadID, "ok");
                }
            }
        });
    }
    for (auto& writer : writers) writer.join();
    EXPECT_LE(desk_->tasks().size(), 20U);
    for (const char name : {'a', 'b', 'c', 'd', 'e', 'f'}) {
        EXPECT_LE(desk_->mail(id(name)).size(), MeshMailbox::defaultDepth) << name;
        EXPECT_LE(desk_->read(id(name)).notices.size(), MeshLimits().maxNoticesPerAgent) << name;
    }
    const auto threads = desk_->threads();
    EXPECT_LE(
        std::count_if(threads.begin(), threads.end(), [](const auto& thread) { return !thread.isOpen; }), 10);
}

}  // namespace
}  // namespace tarvo
