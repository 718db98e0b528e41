#include "Canvas/CanvasEngine.hpp"

#include <string>

#include "Platform/FNV1a.hpp"

namespace tarvo {

CanvasElement CanvasEngine::touch(CanvasElement element, std::int64_t revision, Milliseconds timestampMS) {
    constexpr std::uint64_t nonceBound = 2147483647;
    // A file may claim the highest version there is; the sum then starts over instead of being undefined.
    element.version = static_cast<std::int64_t>(static_cast<std::uint64_t>(element.version) + 1);
    const auto nonce = FNV1a::hash64("nonce:" + element.id + ":" + std::to_string(revision)) % nonceBound;
    element.versionNonce = static_cast<std::int64_t>(nonce);
    element.updated = timestampMS;
    return element;
}

}  // namespace tarvo
