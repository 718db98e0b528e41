#include "TarvoHost/RosterKeeper.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>

#include "Agents/AgentRosterCodec.hpp"
#include "Platform/SHA256.hpp"
#include "Text/Folding.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxRosterBytes = std::size_t{64} << 20;

std::vector<std::string> doubts(const AgentRosterRecoveryReport& report) {
    std::vector<std::string> found;
    const auto add = [&](std::size_t count, std::string_view what) {
        if (count > 0) found.push_back(fmt::format("{} {}", count, what));
    };
    add(report.duplicateAgentIDs.size(), "id(s) that several agents have");
    add(report.unpinnedAgentIDs.size(), "agent(s) whose home follows their name");
    add(report.invalidHomeSlugs.size(), "home(s) with a name that is none for a home");
    add(report.collidingHomeSlugs.size(), "home(s) that several agents share");
    return found;
}

}  // namespace

Result<std::unique_ptr<RosterKeeper>, std::string> RosterKeeper::open(const HostPaths& paths,
                                                                      Milliseconds now, HostNotices& notices,
                                                                      FirstAgent firstAgent) {
    std::unique_ptr<RosterKeeper> keeper(new RosterKeeper(paths));
    if (auto loaded = keeper->load(now, notices); !loaded) return failure(loaded.error());
    const bool isEmpty = keeper->state_.agents.empty() && !keeper->versionRefusal();
    if (!isEmpty || firstAgent == FirstAgent::none) return keeper;
    AgentRosterRecord first;
    first.id = UUID::random();
    first.name = "Agent";
    first.createdAt = Date::fromMilliseconds(now);
    if (auto added = keeper->add(std::move(first)); !added) return failure(added.error());
    return keeper;
}

Result<void, std::string> RosterKeeper::load(Milliseconds now, HostNotices& notices) {
    if (auto made = createDirectories(file_.parent_path(), 0700); !made)
        return failure(made.error().message());
    const auto bytes = readFile(file_, maxRosterBytes);
    if (!bytes && bytes.error().code != ENOENT) return failure(bytes.error().message());
    if (bytes) known_ = SHA256::hexText(SHA256::digest(*bytes));
    auto recovered =
        AgentRosterCodec::recover(bytes ? std::optional<std::string_view>(*bytes) : std::nullopt);
    const auto& report = recovered.report;
    switch (report.loadSource) {
        case AgentRosterLoadSource::decoded:
        case AgentRosterLoadSource::missing:
            break;
        case AgentRosterLoadSource::corrupt: {
            const auto why = decodeJSON<AgentRosterState>(*bytes);
            auto moved = setAside(file_, why ? "" : why.error().message(), now, notices);
            if (!moved) return moved;
            known_.clear();
            break;
        }
        case AgentRosterLoadSource::unsupportedFuture:
            return failure(fmt::format(
                "{} was written by a newer release (version {}); this one leaves it alone and does not start",
                file_.native(), *report.unsupportedFutureVersion));
    }
    state_ = std::move(recovered.state);
    if (const auto newer = versionRefusal()) notices.push_back(*newer);
    if (const auto found = doubts(report); !found.empty())
        notices.push_back(
            fmt::format("The roster holds {}; until that is settled no agent can be removed. "
                        "tarvo agent doctor tells how.",
                        fmt::join(found, ", ")));
    return {};
}

Result<void, std::string> RosterKeeper::replace(AgentRosterState state) {
    const auto bytes = AgentRosterCodec::encode(state);
    if (!bytes) return failure("The roster could not be written: " + bytes.error() + ".");
    const auto text = *bytes + "\n";
    // What is not read back must not be written.
    if (text.size() > maxRosterBytes)
        return failure(
            fmt::format("The roster may take at most {} MiB, and this would make it larger. "
                        "Nothing was changed.",
                        maxRosterBytes >> 20));
    if (auto kept = keepForeign(); !kept) return kept;
    if (auto written = writeFileAtomically(file_, text, 0600); !written)
        return failure("The roster could not be written: " +
                       messageBelow(file_.parent_path().parent_path(), written.error()) + ".");
    known_ = SHA256::hexText(SHA256::digest(text));
    state_ = std::move(state);
    return {};
}

Result<void, std::string> RosterKeeper::keepForeign() const {
    const auto present = readFile(file_, maxRosterBytes);
    if (!present && present.error().code == ENOENT) return {};
    const auto digest = present ? SHA256::hexText(SHA256::digest(*present)) : std::string();
    if (present && digest == known_) return {};
    const auto refused = [&](const FileError& error) {
        return failure("The roster was changed by something else, and that cannot be kept: " +
                       messageBelow(file_.parent_path().parent_path(), error) + ". Nothing was changed.");
    };
    if (!present) return refused(present.error());
    const std::filesystem::path aside = file_.native() + ".changed-" + digest.substr(0, 16);
    if (auto written = writeFileAtomically(aside, *present, 0600); !written) return refused(written.error());
    return {};
}

std::optional<std::string> RosterKeeper::versionRefusal() const {
    if (state_.version <= AgentRosterState::currentVersion) return std::nullopt;
    return fmt::format(
        "The roster, roster/{}, was written by a newer release (version {}, and this one writes {}): its "
        "agents are used, and "
        "nothing in it is changed. Change agents with that release.",
        file_.filename().native(), state_.version, AgentRosterState::currentVersion);
}

std::vector<AgentRosterRecord> RosterKeeper::agents() const {
    const std::lock_guard lock(mutex_);
    return state_.agents;
}

std::optional<AgentRosterRecord> RosterKeeper::agent(const UUID& id) const {
    const std::lock_guard lock(mutex_);
    const auto found = std::find_if(state_.agents.begin(), state_.agents.end(),
                                    [&](const AgentRosterRecord& agent) { return agent.id == id; });
    return found != state_.agents.end() ? std::optional(*found) : std::nullopt;
}

Result<std::filesystem::path, AgentHomeTrouble> RosterKeeper::home(const AgentRosterRecord& agent) const {
    const std::lock_guard lock(mutex_);
    return homes_.home(agent, state_.agents);
}

std::optional<std::string> RosterKeeper::refusal() const {
    const std::lock_guard lock(mutex_);
    return versionRefusal();
}

Result<std::size_t, std::string> RosterKeeper::position(const UUID& id) const {
    if (auto refused = versionRefusal()) return failure(*std::move(refused));
    const auto isMeant = [&](const AgentRosterRecord& agent) { return agent.id == id; };
    const auto found = std::find_if(state_.agents.begin(), state_.agents.end(), isMeant);
    if (found == state_.agents.end())
        return failure("No agent has the id " + id.text() + " any more. Nothing was changed.");
    if (std::count_if(state_.agents.begin(), state_.agents.end(), isMeant) > 1)
        return failure("Several agents have the id " + id.text() +
                       ", and nobody can tell which is meant. Nothing was changed; tarvo agent doctor tells "
                       "what ends that.");
    return static_cast<std::size_t>(found - state_.agents.begin());
}

Result<AgentRosterRecord, std::string> RosterKeeper::add(AgentRosterRecord agent, const Check& check) {
    const std::lock_guard lock(mutex_);
    if (auto refused = versionRefusal()) return failure(*std::move(refused));
    if (check) {
        if (auto refused = check(state_.agents)) return failure(*std::move(refused));
    }
    auto slug = homes_.freeSlug(agent.name, state_.agents);
    if (!slug) return failure("No home could be chosen: " + slug.error() + ".");
    if (auto made = homes_.make(*slug); !made) return failure("No home could be made: " + made.error() + ".");
    agent.homeSlug = *slug;
    auto changed = state_;
    changed.agents.push_back(agent);
    if (auto replaced = replace(std::move(changed)); !replaced) {
        // It is new, and so empty.
        (void)homes_.remove(*slug);
        return failure(replaced.error());
    }
    return agent;
}

Result<AgentRosterRecord, std::string> RosterKeeper::change(
    const UUID& id, const std::function<void(AgentRosterRecord&)>& edit, const Check& check) {
    const std::lock_guard lock(mutex_);
    const auto at = position(id);
    if (!at) return failure(at.error());
    if (check) {
        if (auto refused = check(state_.agents)) return failure(*std::move(refused));
    }
    auto changed = state_;
    auto& agent = changed.agents[*at];
    const auto before = agent;
    edit(agent);
    agent.id = before.id;
    agent.homeSlug = before.homeSlug;
    // A home that follows the name would be lost with it.
    if (agent.name != before.name) agent.homeSlug = before.resolvedHomeSlug();
    auto kept = agent;
    if (agent == before) return kept;
    if (auto replaced = replace(std::move(changed)); !replaced) return failure(replaced.error());
    return kept;
}

Result<AgentRosterRecord, std::string> RosterKeeper::fixHome(const UUID& id) {
    const std::lock_guard lock(mutex_);
    const auto at = position(id);
    if (!at) return failure(at.error());
    auto changed = state_;
    auto& agent = changed.agents[*at];
    const bool isUsable = homes_.home(agent, state_.agents).has_value();
    if (isUsable && agent.homeSlug) return agent;
    auto slug = agent.resolvedHomeSlug();
    if (!isUsable) {
        auto chosen = homes_.freeSlug(agent.name, state_.agents);
        if (!chosen) return failure("No home could be chosen: " + chosen.error() + ".");
        if (auto made = homes_.make(*chosen); !made)
            return failure("No home could be made: " + made.error() + ".");
        slug = *std::move(chosen);
    }
    agent.homeSlug = slug;
    auto kept = agent;
    if (auto replaced = replace(std::move(changed)); !replaced) {
        if (!isUsable) (void)homes_.remove(slug);
        return failure(replaced.error());
    }
    return kept;
}

RosterKeeper::Hold RosterKeeper::hold(const UUID& id) const {
    const std::lock_guard lock(mutex_);
    const auto& agents = state_.agents;
    if (std::none_of(agents.begin(), agents.end(), [&](const auto& agent) { return agent.id == id; }))
        return nullptr;
    held_.insert(id);
    return {new UUID(id), [this](const UUID* held) {
                const std::lock_guard guard(mutex_);
                held_.erase(held_.find(*held));
                delete held;
            }};
}

std::optional<std::string> RosterKeeper::blockWords(const AgentRosterDeletionPlan& plan) const {
    if (plan.isSafeToApply()) return std::nullopt;
    if (auto refused = versionRefusal()) return refused;
    return fmt::format(
        "No agent can be removed while the roster is in doubt: it holds {}. Nothing was changed; tarvo agent "
        "doctor tells what ends that.",
        fmt::join(doubts(*plan.blockingRecoveryReport), ", "));
}

std::optional<std::string> RosterKeeper::removalRefusal(const UUID& id) const {
    const std::lock_guard lock(mutex_);
    if (const auto at = position(id); !at) return at.error();
    return blockWords(AgentRosterGarbageCollector::deletionPlan(state_, {id}));
}

Result<RosterKeeper::Removal, std::string> RosterKeeper::remove(
    const UUID& id, const std::function<void()>& whenGone,
    const std::function<std::optional<std::string>()>& refusal) {
    std::unique_lock lock(mutex_);
    const auto at = position(id);
    if (!at) return failure(at.error());
    if (held_.count(id) > 0)
        return failure(state_.agents[*at].name + " is being started just now, and is not removed.");
    if (refusal) {
        if (auto refused = refusal()) return failure(*std::move(refused));
    }
    auto plan = AgentRosterGarbageCollector::deletionPlan(state_, {id});
    if (auto blocked = blockWords(plan)) return failure(*std::move(blocked));
    Removal removal{state_.agents[*at], {}};
    const auto home = homes_.home(removal.agent, state_.agents);
    if (auto replaced = replace(std::move(plan.remainingState)); !replaced) return failure(replaced.error());
    lock.unlock();
    if (whenGone) whenGone();
    lock.lock();
    // The plan tells slugs in lower case, and the directory is called as the agent's record says.
    const auto slug = removal.agent.resolvedHomeSlug();
    const auto& gone = plan.homeSlugsToRemove;
    const auto folded = lowerCased(slug);
    const auto& agents = state_.agents;
    // Where there was no home yet, another agent may have been given it meanwhile.
    const bool isTaken = std::any_of(agents.begin(), agents.end(), [&](const AgentRosterRecord& agent) {
        return lowerCased(agent.resolvedHomeSlug()) == folded;
    });
    if (!home) {
        removal.leftover = fmt::format("{} {} and was left as it is.", (homes_.root() / slug).native(),
                                       description(home.error()));
    } else if (!isTaken && std::find(gone.begin(), gone.end(), folded) != gone.end()) {
        if (auto removed = homes_.remove(slug); !removed)
            removal.leftover = fmt::format("Its home is still there, in part at least: {}.", removed.error());
    }
    return removal;
}

}  // namespace tarvo
