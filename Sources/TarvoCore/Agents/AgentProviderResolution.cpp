#include "Agents/AgentProviderResolution.hpp"

namespace tarvo {

AgentProviderResolution::Bindings AgentProviderResolution::resolve(const Bindings& sessionDerived,
                                                                   const Bindings& storedDefaults,
                                                                   const Bindings& learned) {
    Bindings result;
    for (const auto* source : {&learned, &storedDefaults, &sessionDerived}) {
        for (const auto& [agent, provider] : *source) {
            if (!provider.empty()) result.insert_or_assign(agent, provider);
        }
    }
    return result;
}

}  // namespace tarvo
