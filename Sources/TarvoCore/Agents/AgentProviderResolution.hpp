#pragma once

#include <map>
#include <string>

namespace tarvo {

/// Which provider each agent is bound to.
namespace AgentProviderResolution {

/// Provider identifier by agent identifier.
using Bindings = std::map<std::string, std::string>;

/// What a live session shows beats the agent's stored default, which beats what was learned earlier. An empty
/// provider says nothing.
[[nodiscard]] Bindings resolve(const Bindings& sessionDerived, const Bindings& storedDefaults,
                               const Bindings& learned);

}  // namespace AgentProviderResolution
}  // namespace tarvo
