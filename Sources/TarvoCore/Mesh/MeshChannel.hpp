#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// A named group of agents.
struct MeshChannel {
    static constexpr std::size_t minMembers = 2;
    static constexpr std::size_t maxMembers = 10;

    struct ValidationError {
        enum class Kind { tooFewMembers, tooManyMembers, emptyName };
        Kind kind;
        /// The members that it has; 0 for an empty name.
        std::size_t count = 0;
        bool operator==(const ValidationError&) const = default;
    };

    UUID id{};
    std::string name{};
    std::vector<UUID> memberAgentIDs{};
    std::optional<std::string> taskDescription{};
    Milliseconds createdAt{};

    [[nodiscard]] Result<void, ValidationError> validate() const;
    bool operator==(const MeshChannel&) const = default;
};

/// An instant in whole seconds, "2026-11-24T21:42:04Z"; one with a fraction is refused.
struct ISO8601SecondsForm {
    template <class Source>
    static bool read(JSONDecoder<Source>& from, Milliseconds& instant) {
        std::string text;
        if (!readJSON(from, text)) return false;
        const auto date = parseISO8601(text);
        if (!date || text.find('.') != std::string::npos)
            return from.fail("not a date-time in whole seconds");
        instant = date->milliseconds();
        return true;
    }
    template <class Sink>
    static void write(Sink& to, const Milliseconds& instant) {
        to.string(iso8601Seconds(instant));
    }
};
template <>
inline constexpr auto wire<MeshChannel> =
    record(required("id", &MeshChannel::id), required("name", &MeshChannel::name),
           required("memberAgentIDs", &MeshChannel::memberAgentIDs),
           absentWhenEmpty("taskDescription", &MeshChannel::taskDescription),
           required<ISO8601SecondsForm>("createdAt", &MeshChannel::createdAt));

/// The file of all channels: an array, pretty, dates without a fraction.
namespace MeshChannelsFile {

/// With at most so many channels, far more than a machine's agents need.
inline constexpr std::size_t maxChannels = 1000;

[[nodiscard]] std::string serialize(const std::vector<MeshChannel>& channels);
/// Nothing for any fault; the file is not to be overwritten then.
[[nodiscard]] std::optional<std::vector<MeshChannel>> parse(std::string_view data);

}  // namespace MeshChannelsFile
}  // namespace tarvo
