#include "Agents/AgentRosterCodec.hpp"

namespace tarvo {
namespace {

/// What every release's roster begins with.
struct AgentRosterEnvelope {
    std::int64_t version = 0;
};

}  // namespace

template <>
inline constexpr auto wire<AgentRosterEnvelope> = record(required("version", &AgentRosterEnvelope::version));

Result<std::string, std::string> AgentRosterCodec::encode(const AgentRosterState& state) {
    auto text = tryEncodeJSON(state, storedJSON);
    if (!text) return failure(std::string("a time in the roster is not finite"));
    return *std::move(text);
}

AgentRosterRecoveryResult AgentRosterCodec::recover(const std::optional<std::string_view>& data) {
    AgentRosterRecoveryResult result;
    if (!data) {
        result.report.loadSource = AgentRosterLoadSource::missing;
        return result;
    }
    if (auto state = decodeJSON<AgentRosterState>(*data)) {
        result = AgentRosterRecovery::recover(*std::move(state));
        if (result.report.unsupportedFutureVersion) result.preservedSourceData = std::string(*data);
        return result;
    }
    result.preservedSourceData = std::string(*data);
    const auto envelope = decodeJSON<AgentRosterEnvelope>(*data);
    if (envelope && envelope->version > AgentRosterState::currentVersion) {
        result.state.version = envelope->version;
        result.report.loadSource = AgentRosterLoadSource::unsupportedFuture;
        result.report.unsupportedFutureVersion = envelope->version;
        return result;
    }
    result.report.loadSource = AgentRosterLoadSource::corrupt;
    return result;
}

}  // namespace tarvo
