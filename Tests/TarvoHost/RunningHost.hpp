#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "Agents/AgentRosterRecord.hpp"
#include "MCP/MCPCredentials.hpp"
#include "RawClient.hpp"
#include "TarvoHost/AuditLog.hpp"
#include "TarvoHost/Host.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/OperatorMessages.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {

using Json = nlohmann::json;

/// What came of a call: the object of a success, or the words of a refusal.
struct CallResult {
    int status = 0;
    Json value;
    std::string refusal;

    [[nodiscard]] bool isOk() const { return status == 200 && refusal.empty(); }
    [[nodiscard]] bool isRefusedWith(std::string_view words) const {
        return status == 200 && refusal.find(words) != std::string::npos;
    }
};
std::ostream& operator<<(std::ostream& out, const CallResult& result);

/// One agent with its credentials, as a bridge has them.
class AgentClient {
  public:
    explicit AgentClient(MCPCredentials credentials) : credentials_(std::move(credentials)) {}

    [[nodiscard]] const MCPCredentials& credentials() const { return credentials_; }
    /// The bytes of a request with this body and these headers beside the usual ones.
    [[nodiscard]] std::string request(const std::string& body, const std::string& headers = "") const;
    [[nodiscard]] RawClient::Reply post(const std::string& body, const std::string& headers = "") const;
    [[nodiscard]] CallResult call(const std::string& tool, const Json& arguments = Json::object(),
                                  const std::string& headers = "") const;
    [[nodiscard]] static std::string callBody(const std::string& tool, const Json& arguments);

  private:
    MCPCredentials credentials_;
};

/// A host in this process, with a home of its own.
class RunningHost {
  public:
    /// `prepare` fills the home before the host first sees it.
    explicit RunningHost(Host::Request request = {},
                         const std::function<void(const HostPaths& paths)>& prepare = nullptr);

    [[nodiscard]] const HostPaths& paths() const { return paths_; }
    [[nodiscard]] Host& host() { return *host_; }
    void stop() { host_.reset(); }
    /// Why the host does not start; empty when it does.
    std::string start();

    /// The first agent, or the one whose home has this name.
    [[nodiscard]] AgentClient agent(const std::string& homeSlug = "Agent") const;
    /// What a person asks of the host; fails the test unless it is answered with this status.
    Json ask(const OperatorRequest& request, int status = 200) const;
    /// Waits until so many requests for approval are open, and gives them.
    Json approvals(std::size_t count) const;
    /// Makes a call that a person approves while it waits.
    CallResult callApproved(const std::string& agent, const std::string& tool, const Json& arguments) const;
    void decide(const Json& approval, bool approve, int status = 200) const;
    [[nodiscard]] std::vector<AuditRecord> audit() const;

  private:
    TemporaryDirectory home_;
    Host::Request request_;
    HostPaths paths_;
    std::unique_ptr<Host> host_;
};

/// Writes a roster; each agent's home is called after it.
void writeRoster(const HostPaths& paths, std::vector<AgentRosterRecord> agents);
AgentRosterRecord agentNamed(const std::string& name, AgentAutonomyMode mode = AgentAutonomyMode::approval);

}  // namespace tarvo
