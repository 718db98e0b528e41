#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"
#include "TarvoHost/HTTPServer.hpp"

namespace tarvo {

/// What a person is asked to allow: one call of one agent, bound to its tool and to the digest of its
/// arguments.
struct ApprovalSubject {
    UUID agentID;
    std::string agentName;
    std::string tool;
    /// Of the arguments' sorted JSON; two calls with the same arguments are the same subject.
    std::string argumentsDigest;
    /// One line for the person.
    std::string summary;
    /// Why the gate asks.
    std::string reason;
};

enum class ApprovalState { pending, approved, rejected };

template <>
inline constexpr auto wire<ApprovalState> = words<ApprovalState>({{ApprovalState::pending, "pending"},
                                                                  {ApprovalState::approved, "approved"},
                                                                  {ApprovalState::rejected, "rejected"}});

/// An open request as a person sees it.
struct ApprovalListing {
    std::string id;
    std::string tool;
    UUID agentID;
    std::string agentName;
    std::string summary;
    std::string reason;
    ApprovalState state = ApprovalState::pending;
    std::int64_t timeLeftMS = 0;
    /// Whether a call is waiting for the decision right now.
    bool isAwaited = false;
};

template <>
inline constexpr auto wire<ApprovalListing> =
    record(required("id", &ApprovalListing::id), required("tool", &ApprovalListing::tool),
           required("agentID", &ApprovalListing::agentID), required("agent", &ApprovalListing::agentName),
           required("summary", &ApprovalListing::summary), required("reason", &ApprovalListing::reason),
           required("state", &ApprovalListing::state), required("timeLeftMS", &ApprovalListing::timeLeftMS),
           required("isAwaited", &ApprovalListing::isAwaited));

/// Where calls wait for a person.
///
/// A request is used once, by one call. A call that got no decision in time leaves its request standing, and
/// the next call about the same subject rejoins it; a call whose client goes away takes its request with it.
/// A rejection is remembered until the request expires, so that a repeated call does not ask again. An agent
/// that asks without end reaches neither the person's patience nor the other agents' turn: it has only so
/// many requests open at a time.
class ApprovalDesk {
  public:
    struct Timing {
        /// How long one call waits.
        std::chrono::milliseconds wait{45'000};
        /// How long a request stands after it was last asked for.
        std::chrono::milliseconds lifetime{600'000};
    };
    static constexpr std::size_t maxOpenPerAgent = 32;

    enum class Verdict { approved, rejected, undecided, withdrawn, tooMany, closed };
    struct Outcome {
        Verdict verdict;
        std::string id;
        std::int64_t timeLeftMS = 0;
    };

    ApprovalDesk(const Clock& clock, Timing timing) : clock_(clock), timing_(timing) {}

    /// Waits for a decision. An approval is given to one caller only, and is gone with that.
    Outcome ask(const ApprovalSubject& subject, HTTPClientPresence& client);

    [[nodiscard]] std::vector<ApprovalListing> list();
    /// Decides a pending request; otherwise tells why it can't be decided.
    Result<void, std::string> decide(std::string_view id, bool approve);

    /// Grows with every change of what `list` gives.
    [[nodiscard]] std::uint64_t revision();
    /// Waits until the revision differs from `seen`, the time is over or the desk closes; gives the present
    /// one.
    std::uint64_t waitForChange(std::uint64_t seen, std::chrono::milliseconds timeout);

    /// Lets every waiting call go, and takes no more.
    void close();

  private:
    struct Request {
        std::string id;
        ApprovalSubject subject;
        ApprovalState state = ApprovalState::pending;
        Milliseconds expiresAt;
        bool isAwaited = false;
    };
    using Place = std::list<Request>::iterator;

    std::optional<Place> join(const ApprovalSubject& subject);
    void dropExpired();
    void changed();

    const Clock& clock_;
    const Timing timing_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::list<Request> requests_;
    std::uint64_t revision_ = 0;
    bool isClosed_ = false;
};

}  // namespace tarvo
