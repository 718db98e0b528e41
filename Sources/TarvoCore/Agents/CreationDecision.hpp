#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "Agents/CreationLimit.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

struct CreationRequester {
    std::string agentID;
    /// The requester's own creator, as far as the caller knows it.
    std::optional<std::string> createdByAgentID;

    bool operator==(const CreationRequester&) const = default;
};

struct CreationRequest {
    CreationRequester requester;
    CreatableResource resource = CreatableResource::session;
    Milliseconds timestampMS;
    /// The identifier that a new agent will have.
    std::optional<std::string> newAgentID;

    bool operator==(const CreationRequest&) const = default;
};

/// Why an agent may not create something.
struct CreationDenial {
    struct RateLimited {
        CreatableResource resource;
        std::string agentID;
        std::int64_t limit;
        std::int64_t intervalMS;
        Milliseconds resetsAtMS;
        bool operator==(const RateLimited&) const = default;
    };
    struct CapExhausted {
        CreatableResource resource;
        std::string agentID;
        std::int64_t cap;
        bool operator==(const CapExhausted&) const = default;
    };
    struct AgentCreationDepthExceeded {
        std::string agentID;
        std::string creatorAgentID;
        bool operator==(const AgentCreationDepthExceeded&) const = default;
    };
    std::variant<RateLimited, CapExhausted, AgentCreationDepthExceeded> reason;

    [[nodiscard]] std::string_view code() const;
    /// When a rate limit lets the next one through; other denials do not end by waiting.
    [[nodiscard]] std::optional<Milliseconds> resetsAtMS() const;
    /// The reason in words for the agent.
    [[nodiscard]] std::string message() const;

    bool operator==(const CreationDenial&) const = default;
};

class CreationDecision {
  public:
    static CreationDecision allow() { return CreationDecision(std::nullopt); }
    static CreationDecision deny(CreationDenial denial) { return CreationDecision(std::move(denial)); }

    [[nodiscard]] bool isAllowed() const { return !denial_; }
    [[nodiscard]] const std::optional<CreationDenial>& denial() const { return denial_; }

    bool operator==(const CreationDecision&) const = default;

  private:
    explicit CreationDecision(std::optional<CreationDenial> denial) : denial_(std::move(denial)) {}

    std::optional<CreationDenial> denial_;
};

/// The way to the one governor of the application.
class CreationAdmitting {
  public:
    virtual ~CreationAdmitting() = default;
    /// Decides and, when it allows, spends the budget, in one step as seen by every other caller. The error
    /// tells why the spending could not be kept; nothing may be created then.
    virtual Result<CreationDecision, std::string> admit(const CreationRequest& request) = 0;
};

}  // namespace tarvo
