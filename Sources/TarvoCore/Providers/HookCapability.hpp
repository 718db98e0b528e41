#pragma once

#include <string_view>

#include "JSON/JSONCodec.hpp"
#include "Providers/FennimarkHookPoint.hpp"

namespace tarvo {

/// How far a provider tells of a hook point, and by which of its means. The texts are constants.
struct HookCapability {
    enum class Support { supported, experimental, unsupported };

    FennimarkHookPoint point = FennimarkHookPoint::preExec;
    std::string_view providerID;
    std::string_view providerName;
    Support support = Support::unsupported;
    std::string_view mechanism;
    std::string_view note;

    bool operator==(const HookCapability&) const = default;
};

template <>
inline constexpr auto wire<HookCapability::Support> =
    words<HookCapability::Support>({{HookCapability::Support::supported, "supported"},
                                    {HookCapability::Support::experimental, "experimental"},
                                    {HookCapability::Support::unsupported, "unsupported"}});

}  // namespace tarvo
