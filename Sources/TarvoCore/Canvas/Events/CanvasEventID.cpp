#include "Canvas/Events/CanvasEventID.hpp"

#include "Platform/FNV1a.hpp"

namespace tarvo {

std::string CanvasEventID::text() const {
    return FNV1a::hexText(static_cast<std::uint64_t>(millis.value)) + "-" +
           FNV1a::hexText(static_cast<std::uint64_t>(seq));
}

std::strong_ordering CanvasEventID::operator<=>(const CanvasEventID& other) const {
    if (seq != other.seq) return seq <=> other.seq;
    return millis <=> other.millis;
}

}  // namespace tarvo
