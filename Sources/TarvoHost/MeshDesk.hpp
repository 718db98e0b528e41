#pragma once

#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Mesh/A2AAgentCard.hpp"
#include "Mesh/A2ATaskRecord.hpp"
#include "Mesh/AcceptanceGate.hpp"
#include "Mesh/CascadeAdmission.hpp"
#include "Mesh/HumanTalk.hpp"
#include "Mesh/MeshCapabilityLedger.hpp"
#include "Mesh/MeshCapabilityTiering.hpp"
#include "Mesh/MeshChannel.hpp"
#include "Mesh/MeshDeliveryDecision.hpp"
#include "Mesh/MeshMailbox.hpp"
#include "Mesh/MeshThreadRegistry.hpp"
#include "Mesh/MeshVisibility.hpp"
#include "TarvoHost/AgentDirectory.hpp"
#include "TarvoHost/HostTroubles.hpp"
#include "TarvoHost/MeshListing.hpp"
#include "TarvoHost/MeshRefusal.hpp"
#include "TarvoHost/MeshSettings.hpp"

namespace tarvo {

/// How much of everything a host's mesh allows.
struct MeshLimits {
    std::int64_t mailboxDepth = MeshMailbox::defaultDepth;
    /// How many hops a message may be from what a person or an agent by itself began.
    std::int64_t maxCascadeDepth = 3;
    /// How many messages one such beginning may lead to.
    std::int64_t maxRunsPerCascade = 32;
    /// How many agents may run at once because of it.
    std::int64_t maxConcurrentRuns = 3;
    /// How many of its messages may wait at once.
    std::int64_t maxQueuedRuns = 8;
    /// After which what an agent begins counts as new.
    std::int64_t cascadeLifeMS = 3'600'000;
    std::size_t maxTextBytes = 16'384;
    std::size_t maxRecentBodiesPerThread = 32;
    std::size_t maxClosedThreads = 10'000;
    std::size_t maxTasks = 4096;
    std::size_t maxCascades = 4096;
    std::size_t maxNoticesPerAgent = 16;
};

/// The mesh of one host: who takes part, what they write to each other, the work that they hand on. Every
/// rule of the mesh is asked here and nowhere else. May be used from several threads.
///
/// Mail is kept in memory and ends with the host; tasks, channels and what the person set are kept in files.
class MeshDesk {
  public:
    struct Parts {
        HostPaths paths;
        const AgentDirectory& directory;
        const Clock& clock;
        HostTroubles& troubles;
        std::function<bool(const UUID& agentID)> hasRunningSession;
    };
    static Result<std::unique_ptr<MeshDesk>, std::string> open(Parts parts, HostNotices& notices,
                                                               MeshLimits limits = {});

    /// The person at the machine, who has a handle and a mailbox as agents have, and no token.
    static constexpr UUID personID{};
    static constexpr std::string_view personHandle = "person";

    // Who takes part.

    /// Makes the agent a peer, with the token of its `agent.local.json` if that holds one, else with a new
    /// one, and writes that file (mode 0600). The error is a clause; the agent is a peer all the same.
    Result<void, std::string> provide(const AgentRosterRecord& agent, const std::filesystem::path& agentHome);
    /// The agent's token is worth nothing any more; what waits for it is closed, and its senders are told.
    void revoke(const UUID& agentID);
    [[nodiscard]] std::optional<UUID> agent(std::string_view token) const;
    [[nodiscard]] std::optional<MeshHandle> handle(const UUID& agentID) const;
    [[nodiscard]] std::optional<UUID> agentID(const MeshHandle& handle) const;
    /// Nothing for who is no peer. `baseURL` is this host's.
    [[nodiscard]] std::optional<A2AAgentCard> card(const UUID& agentID, const std::string& baseURL) const;
    /// Those that `asking` may know of, by handle; for the person, all.
    [[nodiscard]] std::vector<MeshPeerListing> peers(const UUID& asking) const;

    // What they write.

    struct Outgoing {
        UUID from{};
        /// Empty for a new one. The same again, from the same sender, is refused: it was taken already.
        std::string messageID{};
        std::string text{};
        std::vector<TaskEnvelope::Artifact> artifacts{};
        /// The contract of work that it hands over.
        std::optional<TaskEnvelope> envelope{};
        /// What the sender says of the cascade that it is part of.
        std::optional<CascadeExtensionV1> claim{};
        MailPriority priority = MailPriority::normal;
    };
    struct Address {
        MeshVisibility visibility = MeshVisibility::directed;
        /// For `directed`.
        std::vector<MeshHandle> to{};
        /// For `zone`; the sender's own when absent.
        std::optional<MeshHandle> zone{};
        /// Narrows `room` to the members of a channel that the sender is in.
        std::optional<UUID> channelID{};
    };
    struct Sent {
        MeshHandle recipient{};
        UUID messageID{};
        UUID threadID{};
        UUID taskID{};
        /// Whether an open thread was used.
        bool isReused = false;
        /// Whether the recipient runs now; it reads the message when it looks, else in its next run.
        bool recipientRuns = false;
        /// Whether an older message to it was given up to make room.
        bool evictedOldest = false;
    };
    struct Delivery {
        MeshHandle recipient{};
        Result<Sent, MeshRefusal> outcome;
    };
    /// One delivery for each recipient. The refusal is of the whole.
    Result<std::vector<Delivery>, MeshRefusal> originate(const Outgoing& message, const Address& address);
    /// To one recipient.
    Result<Sent, MeshRefusal> send(const Outgoing& message, const MeshHandle& to);
    /// Answers a thread that is addressed to whoever replies, which closes it. The answer goes to the
    /// thread's sender.
    Result<Sent, MeshRefusal> reply(const Outgoing& message, const UUID& threadID);
    [[nodiscard]] HumanTalkAvailability talkAvailability(const UUID& agentID) const;
    struct Talk {
        HumanTalkOutcome outcome{};
        /// The words of the rule that refused it, if one did.
        std::string rule{};
    };
    /// What a person says to an agent.
    Talk talk(const MeshHandle& to, const std::string& text);

    // What waits.

    /// What waits for a reader, which it has then: the mail leaves the box, counts as being worked on and as
    /// what the reader's turn comes from. Its threads stay open until they are answered.
    MeshInbox read(const UUID& reader);
    /// The open threads that wait for this reader's answer, oldest first.
    [[nodiscard]] std::vector<MeshThreadListing> awaiting(const UUID& reader) const;
    /// The same for the person's eye: what waits for an agent, or for all of them, as it is.
    [[nodiscard]] std::vector<MeshMailListing> mail(const std::optional<UUID>& recipient) const;
    /// `read` for the person's own box.
    std::vector<MeshMailListing> takePersonMail();
    [[nodiscard]] std::vector<MeshThreadListing> threads() const;

    /// What opens an agent's next run.
    struct Opening {
        /// Empty when nothing waits.
        std::string text{};
        std::vector<UUID> messageIDs{};
    };
    [[nodiscard]] Opening opening(const UUID& agentID) const;
    /// The run has begun and was given the messages, which leave the box; a run without mail is part of the
    /// turn of whoever launched it, itself included.
    void begun(const UUID& agentID, const std::vector<UUID>& messageIDs, const UUID& launchedBy);

    // Work handed on.

    /// Of a task that `asking` gave or was given; the person may ask for each.
    [[nodiscard]] Result<A2ATaskRecord, MeshRefusal> task(const UUID& asking, const UUID& taskID) const;
    /// Newest first.
    [[nodiscard]] std::vector<A2ATaskRecord> tasks() const;
    /// By who gave it, or the person.
    Result<A2ATaskRecord, MeshRefusal> cancel(const UUID& asking, const UUID& taskID);
    struct Judged {
        AcceptanceGate::Decision decision;
        A2ATaskRecord record;
    };
    /// Records the evidence of an acceptance run and judges it: accepted, the task is completed. For the
    /// person's command alone.
    Result<Judged, MeshRefusal> judge(const UUID& taskID, const TaskEnvelope::Evidence& evidence);
    /// The directory in which a task's acceptance is run unless another is named: its worker's.
    [[nodiscard]] std::optional<std::filesystem::path> workingDirectory(const A2ATaskRecord& record) const;

    // Channels.

    struct Invitation {
        UUID from{};
        /// Of a channel that the inviter is in, by id or name; a name that none has makes a new one.
        std::string channel{};
        std::vector<MeshHandle> members{};
        std::optional<std::string> taskDescription{};
    };
    Result<MeshChannel, MeshRefusal> invite(const Invitation& invitation);
    /// Those that the agent is in; for the person all.
    [[nodiscard]] std::vector<MeshChannel> channels(const UUID& asking) const;

    // What the person sets. The errors are sentences; nothing has changed then.

    [[nodiscard]] MeshSettings settings() const;
    Result<void, std::string> setStopped(bool stopped);
    Result<void, std::string> setMuted(const UUID& agentID, const UUID& senderID, bool muted);
    Result<void, std::string> setZone(const UUID& agentID, const std::optional<MeshHandle>& zone);

  private:
    /// What an agent's present run comes from.
    struct Turn {
        UUID rootTriggerID{};
        std::int64_t depth = 0;
        Milliseconds begunAt{};
    };
    /// What is kept of a thread beside its registry.
    struct ThreadState {
        std::unordered_set<std::string> recentBodies{};
        std::deque<std::string> bodyOrder{};
        std::int64_t depth = 0;
        UUID rootTriggerID{};
        bool isAwaiting = false;
        /// Whether its recipient ran when it was given the newest message, and has not been told as gone.
        bool isWorkedOn = false;
        /// Of its messages, so far as they are not ended.
        std::vector<UUID> taskIDs{};
        Milliseconds lastMessageAt{};
    };
    /// All that one beginning has led to.
    struct Cascade {
        CascadeAdmission admission{};
        /// Open threads that wait for their answers, for each of which a run is set aside: no answer is
        /// refused because others spent the budget.
        std::int64_t awaiting = 0;
        /// Messages that wait in boxes.
        std::int64_t waiting = 0;
    };
    /// One message on its way, with what was found out about it.
    struct Posting;

    MeshDesk(Parts parts, MeshLimits limits)
        : parts_(std::move(parts)), limits_(limits), mailbox_(limits.mailboxDepth) {}

    Result<void, std::string> load(HostNotices& notices);
    Result<void, std::string> loadTasks(HostNotices& notices);

    // All of these hold the lock.

    /// The handle that the agent has had so far, else one that nobody has or had.
    [[nodiscard]] MeshHandle handleFor(const AgentRosterRecord& agent) const;
    /// Makes them peers under their handles, and keeps those that are new.
    Result<void, std::string> enrol(const std::vector<AgentRosterRecord>& agents);
    [[nodiscard]] MeshHandle handleOf(const UUID& id) const;
    [[nodiscard]] std::optional<UUID> whoIs(const MeshHandle& handle) const;
    [[nodiscard]] MeshCapabilityContext reach(const UUID& from, const AgentRosterRecord& to) const;
    [[nodiscard]] std::optional<MeshHandle> zoneOf(const UUID& id) const;
    [[nodiscard]] bool shareChannel(const UUID& a, const UUID& b) const;
    [[nodiscard]] MeshPeerListing peer(const UUID& asking, const AgentRosterRecord& agent) const;
    [[nodiscard]] MeshMailbox& box(const UUID& id) { return id == personID ? personBox_ : mailbox_; }
    [[nodiscard]] const MeshMailbox& box(const UUID& id) const {
        return id == personID ? personBox_ : mailbox_;
    }

    [[nodiscard]] Turn& turn(const UUID& agentID);
    [[nodiscard]] Cascade& cascade(const UUID& root);
    void count(const UUID& root, std::int64_t Cascade::*member, std::int64_t change);
    [[nodiscard]] std::int64_t runsInFlight(const UUID& root, const UUID& but) const;
    void takeTurn(const UUID& agentID, const std::vector<MeshMailbox::Entry>& from);

    [[nodiscard]] std::optional<MeshRefusal> contentRefusal(const Outgoing& message) const;
    [[nodiscard]] std::optional<MeshRefusal> routingRefusal(const Posting& posting);
    [[nodiscard]] std::optional<MeshRefusal> cascadeRefusal(const Posting& posting);
    Result<Sent, MeshRefusal> replyTo(const Outgoing& message, const UUID& threadID);
    Result<Sent, MeshRefusal> originateOne(const Outgoing& message, const MeshHandle& to,
                                           const Address& address);
    Sent deposit(const Posting& posting, const UUID& threadID, const std::optional<TaskEnvelope>& task);
    /// Into the box; what made room is given up. Whether something did.
    bool put(const MeshMailbox::Entry& entry, const UUID& recipient);
    void left(const MeshMailbox::Entry& entry);
    std::vector<MeshMailbox::Entry> handOver(const UUID& reader, std::vector<MeshMailbox::Entry> entries);
    void giveUp(const MeshMailbox::Entry& entry, const MeshHandle& recipient, std::string_view why);
    void closeThread(const UUID& threadID);
    void remember(ThreadState& talk, std::string normalisedBody) const;
    void notice(const UUID& id, std::string line);
    void working(const MeshMailbox::Entry& entry, const MeshHandle& recipient);
    /// Tells whoever waits for an answer of an agent that has stopped running before it gave one.
    void noticeGone(const UUID& asker);
    [[nodiscard]] std::string rendered(const std::vector<MeshMailbox::Entry>& entries) const;
    [[nodiscard]] MeshMailListing listed(const MeshMailbox::Entry& entry, const MeshHandle& recipient) const;
    [[nodiscard]] MeshThreadListing listed(const MeshThreadRegistry::Thread& thread) const;

    [[nodiscard]] bool makeRoomForTask();
    void add(A2ATaskRecord record);
    void change(const UUID& taskID,
                const std::function<std::optional<TaskEnvelope>(const TaskEnvelope&)>& change);
    [[nodiscard]] std::filesystem::path taskFile(const UUID& taskID) const;
    void keep(const A2ATaskRecord& record);
    [[nodiscard]] std::optional<MeshRefusal> taskRefusal(const UUID& asking, const UUID& taskID) const;

    Result<void, std::string> replaceSettings(MeshSettings settings);
    [[nodiscard]] MeshInstant now() const { return {parts_.clock.now()}; }

    const Parts parts_;
    const MeshLimits limits_;
    mutable std::mutex mutex_;
    MeshCapabilityLedger ledger_;
    MeshThreadRegistry threads_;
    MeshMailbox mailbox_;
    /// A person looks when they like: more waits for them.
    MeshMailbox personBox_{64};
    MeshSettings settings_;
    std::vector<MeshChannel> channels_;
    bool channelsAreReadable_ = true;
    AcceptanceGate gate_;
    std::unordered_map<UUID, Turn> turns_;
    std::unordered_map<UUID, ThreadState> talks_;
    std::deque<UUID> closedThreads_;
    std::unordered_map<UUID, Cascade> cascades_;
    std::deque<UUID> cascadeOrder_;
    std::unordered_map<UUID, A2ATaskRecord> tasks_;
    std::deque<UUID> taskOrder_;
    std::unordered_map<UUID, std::deque<std::string>> notices_;
};

}  // namespace tarvo
