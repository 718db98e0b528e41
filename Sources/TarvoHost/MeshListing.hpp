#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Mesh/A2ATaskRecord.hpp"
#include "Mesh/MeshCapabilityTiering.hpp"
#include "Mesh/MeshHandle.hpp"
#include "Mesh/MeshInstant.hpp"

// The mesh as it is told: to agents by their tools, to the person by the operator's commands.
namespace tarvo {

struct MeshPeerListing {
    UUID agentID{};
    MeshHandle handle{};
    std::string name{};
    std::string role{};
    std::optional<std::string> providerID{};
    /// How far whoever asks may reach it; nothing for the person, who reaches all.
    std::optional<MeshCapabilityTier> tier{};
    /// Why it cannot be written to, in a sentence.
    std::optional<std::string> unreachableBecause{};
    bool isRunning = false;
    std::int64_t waitingMail = 0;
    std::optional<MeshHandle> zone{};
    /// The handles of those that it does not hear.
    std::vector<MeshHandle> muted{};
};
template <>
inline constexpr auto wire<MeshPeerListing> = record(
    required("agentID", &MeshPeerListing::agentID), required("handle", &MeshPeerListing::handle),
    required("name", &MeshPeerListing::name), defaulted("role", &MeshPeerListing::role),
    absentWhenEmpty("providerID", &MeshPeerListing::providerID),
    absentWhenEmpty("tier", &MeshPeerListing::tier),
    absentWhenEmpty("unreachableBecause", &MeshPeerListing::unreachableBecause),
    defaulted("isRunning", &MeshPeerListing::isRunning),
    defaulted("waitingMail", &MeshPeerListing::waitingMail), absentWhenEmpty("zone", &MeshPeerListing::zone),
    absentWhenEmpty("muted", &MeshPeerListing::muted));

struct MeshThreadListing {
    UUID id{};
    MeshHandle sender{};
    MeshHandle recipient{};
    bool isOpen = false;
    std::int64_t messageCount = 0;
    MeshInstant lastMessageAt{};
};
template <>
inline constexpr auto wire<MeshThreadListing> = record(
    required("id", &MeshThreadListing::id), required("sender", &MeshThreadListing::sender),
    required("recipient", &MeshThreadListing::recipient), required("isOpen", &MeshThreadListing::isOpen),
    required("messageCount", &MeshThreadListing::messageCount),
    required("lastMessageAt", &MeshThreadListing::lastMessageAt));

/// A message that waits for its recipient.
struct MeshMailListing {
    UUID messageID{};
    UUID threadID{};
    MeshHandle sender{};
    MeshHandle recipient{};
    std::string text{};
    /// The task that it hands over.
    std::optional<UUID> taskID{};
    MeshInstant receivedAt{};
};
template <>
inline constexpr auto wire<MeshMailListing> = record(required("messageID", &MeshMailListing::messageID),
                                                     required("threadID", &MeshMailListing::threadID),
                                                     required("sender", &MeshMailListing::sender),
                                                     required("recipient", &MeshMailListing::recipient),
                                                     required("text", &MeshMailListing::text),
                                                     absentWhenEmpty("taskID", &MeshMailListing::taskID),
                                                     required("receivedAt", &MeshMailListing::receivedAt));

/// What waits for one reader, with what happened to what they sent.
struct MeshInbox {
    std::vector<MeshMailListing> mail{};
    /// One line each: messages of theirs that were not taken.
    std::vector<std::string> notices{};
    /// The mail as a run's opening tells it, each body fenced; empty when there is none.
    std::string rendered{};
};
template <>
inline constexpr auto wire<MeshInbox> = record(defaulted("mail", &MeshInbox::mail),
                                               defaulted("notices", &MeshInbox::notices),
                                               defaulted("rendered", &MeshInbox::rendered));

}  // namespace tarvo
