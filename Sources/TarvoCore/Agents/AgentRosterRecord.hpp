#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "Agents/AgentAutonomyMode.hpp"
#include "JSON/JSONForms.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// Who an agent is told to be; what nobody wrote is the generic persona's.
struct AgentPersonaRecord {
    std::string role = "General-purpose agent";
    std::string focus = "whatever the task needs";
    std::string style = "Adaptive and concise.";
    std::string tools = "shell, git, curl";

    static AgentPersonaRecord generic() { return {}; }
    bool operator==(const AgentPersonaRecord&) const = default;
};

template <>
inline constexpr auto wire<AgentPersonaRecord> = record(defaulted("role", &AgentPersonaRecord::role),
                                                        defaulted("focus", &AgentPersonaRecord::focus),
                                                        defaulted("style", &AgentPersonaRecord::style),
                                                        defaulted("tools", &AgentPersonaRecord::tools));

enum class AgentKind { ai, human };

template <>
inline constexpr auto wire<AgentKind> = words<AgentKind>({{AgentKind::ai, "ai"},
                                                          {AgentKind::human, "human"}});

/// The picture of an agent.
struct AgentAvatarRecord {
    struct None {
        bool operator==(const None&) const = default;
    };
    struct Glyph {
        std::string name;
        bool operator==(const Glyph&) const = default;
    };
    struct Emoji {
        std::string text;
        bool operator==(const Emoji&) const = default;
    };
    struct Image {
        std::string source;
        bool operator==(const Image&) const = default;
    };
    std::variant<None, Glyph, Emoji, Image> picture;

    bool operator==(const AgentAvatarRecord&) const = default;

    enum class Kind { none, glyph, emoji, image };
    /// The members as they are stored.
    struct Stored {
        Kind kind = Kind::none;
        std::optional<std::string> value;
    };
    static Result<AgentAvatarRecord, std::string> fromStored(Stored stored);
    static Stored toStored(const AgentAvatarRecord& avatar);
};

template <>
inline constexpr auto wire<AgentAvatarRecord::Kind> =
    words<AgentAvatarRecord::Kind>({{AgentAvatarRecord::Kind::none, "none"},
                                    {AgentAvatarRecord::Kind::glyph, "glyph"},
                                    {AgentAvatarRecord::Kind::emoji, "emoji"},
                                    {AgentAvatarRecord::Kind::image, "image"}});
template <>
inline constexpr auto wire<AgentAvatarRecord::Stored> =
    record(required("kind", &AgentAvatarRecord::Stored::kind),
           absentWhenEmpty("value", &AgentAvatarRecord::Stored::value));
template <>
inline constexpr auto wire<AgentAvatarRecord> = through(&AgentAvatarRecord::fromStored,
                                                        &AgentAvatarRecord::toStored);

/// One agent that exists on this machine. A file of an older release lacks members; only the first two must
/// be there.
struct AgentRosterRecord {
    UUID id;
    std::string name;
    AgentPersonaRecord persona;
    AgentKind kind = AgentKind::ai;
    std::optional<std::string> colorHex;
    std::vector<std::string> linkedSkillNames;
    Date createdAt = Date::fromUnixSeconds(0);
    /// The name of the home directory. Without one the home follows the agent's name.
    std::optional<std::string> homeSlug;
    AgentAutonomyMode autonomyMode = AgentAutonomyMode::approval;
    AgentAvatarRecord avatar;
    std::optional<std::string> defaultWorkingDirectory;
    std::optional<std::string> defaultProviderID;
    std::vector<std::string> meshCapabilities;
    std::optional<UUID> workspaceID;
    std::vector<std::string> contextTags;

    /// The stored name of the home directory, or the slug of the agent's name.
    [[nodiscard]] std::string resolvedHomeSlug() const;

    bool operator==(const AgentRosterRecord&) const = default;
};

template <>
inline constexpr auto wire<AgentRosterRecord> =
    record(required("id", &AgentRosterRecord::id), required("name", &AgentRosterRecord::name),
           defaulted("persona", &AgentRosterRecord::persona), defaulted("kind", &AgentRosterRecord::kind),
           absentWhenEmpty("colorHex", &AgentRosterRecord::colorHex),
           defaulted("linkedSkillNames", &AgentRosterRecord::linkedSkillNames),
           defaulted("createdAt", &AgentRosterRecord::createdAt),
           absentWhenEmpty("homeSlug", &AgentRosterRecord::homeSlug),
           defaulted("autonomyMode", &AgentRosterRecord::autonomyMode),
           defaulted("avatar", &AgentRosterRecord::avatar),
           absentWhenEmpty("defaultWorkingDirectory", &AgentRosterRecord::defaultWorkingDirectory),
           absentWhenEmpty("defaultProviderID", &AgentRosterRecord::defaultProviderID),
           defaulted("meshCapabilities", &AgentRosterRecord::meshCapabilities),
           absentWhenEmpty("workspaceID", &AgentRosterRecord::workspaceID),
           defaulted("contextTags", &AgentRosterRecord::contextTags));

/// The agents of this machine, as the roster file holds them.
struct AgentRosterState {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    std::vector<AgentRosterRecord> agents;

    static AgentRosterState empty() { return {}; }
    bool operator==(const AgentRosterState&) const = default;
};

template <>
inline constexpr auto wire<AgentRosterState> = record(required("version", &AgentRosterState::version),
                                                      required("agents", &AgentRosterState::agents));

}  // namespace tarvo
