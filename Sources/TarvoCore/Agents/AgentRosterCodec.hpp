#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Agents/AgentRosterRecord.hpp"
#include "Agents/AgentRosterRecovery.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// The roster file's bytes.
namespace AgentRosterCodec {

/// The stored form, without a line feed at its end. The error is for a time that is not finite, which JSON
/// cannot say.
[[nodiscard]] Result<std::string, std::string> encode(const AgentRosterState& state);

/// What the file says, and what is in doubt about it. No data is a file that does not exist; an empty one is
/// damaged. Never fails: what cannot be understood gives an empty roster and comes back as it was.
[[nodiscard]] AgentRosterRecoveryResult recover(const std::optional<std::string_view>& data);

}  // namespace AgentRosterCodec
}  // namespace tarvo
