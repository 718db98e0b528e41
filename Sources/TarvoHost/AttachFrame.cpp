#include "TarvoHost/AttachFrame.hpp"

#include <algorithm>
#include <utility>

namespace tarvo {
namespace {

std::size_t payloadBytes(std::string_view head) {
    std::size_t length = 0;
    for (const char digit : head.substr(1, 4)) length = length << 8 | static_cast<unsigned char>(digit);
    return length;
}

}  // namespace

bool AttachFrame::isKind(std::uint8_t number) {
    switch (static_cast<Kind>(number)) {
        case Kind::join:
        case Kind::input:
        case Kind::resize:
        case Kind::joined:
        case Kind::output:
        case Kind::dropped:
        case Kind::notice:
        case Kind::ended:
            return true;
    }
    return false;
}

std::string AttachFrame::encoded() const {
    std::string bytes;
    bytes.reserve(headBytes + payload.size());
    bytes.push_back(static_cast<char>(kind));
    for (const int shift : {24, 16, 8, 0}) bytes.push_back(static_cast<char>(payload.size() >> shift & 0xFF));
    return bytes += payload;
}

Result<std::optional<AttachFrame>, std::string> AttachFrameReader::next(std::string_view& bytes) {
    const auto fill = [&](std::size_t size) {
        const auto count = std::min(size - held_.size(), bytes.size());
        held_.append(bytes.substr(0, count));
        bytes.remove_prefix(count);
        return held_.size() == size;
    };
    const auto refuse = [&](std::string why) {
        isBroken_ = true;
        return failure(std::move(why));
    };
    if (isBroken_) return failure(std::string("The other side does not speak this protocol."));
    if (held_.size() < AttachFrame::headBytes && !fill(AttachFrame::headBytes)) return std::nullopt;
    const auto kind = static_cast<std::uint8_t>(held_.front());
    if (!AttachFrame::isKind(kind))
        return refuse("The other side sent a frame of an unknown kind, " + std::to_string(kind) + ".");
    const auto length = payloadBytes(held_);
    if (length > AttachFrame::maxPayloadBytes)
        return refuse("The other side sent a frame of " + std::to_string(length) + " bytes, and " +
                      std::to_string(AttachFrame::maxPayloadBytes) + " is the most.");
    if (!fill(AttachFrame::headBytes + length)) return std::nullopt;
    AttachFrame frame{static_cast<AttachFrame::Kind>(kind), held_.substr(AttachFrame::headBytes)};
    held_.clear();
    return frame;
}

}  // namespace tarvo
