// However the bytes are cut, the same frames are read from them, none too long, and they are the bytes again
// when written; nothing is read behind an error.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "TarvoHost/AttachFrame.hpp"

namespace {

using namespace tarvo;

struct Reading {
    std::vector<AttachFrame> frames;
    bool isBroken = false;
    bool operator==(const Reading&) const = default;
};

Reading read(std::string_view bytes, std::size_t piece) {
    Reading reading;
    AttachFrameReader reader;
    while (!bytes.empty() && !reading.isBroken) {
        auto part = bytes.substr(0, piece);
        bytes.remove_prefix(part.size());
        while (true) {
            auto frame = reader.next(part);
            reading.isBroken = !frame;
            if (!frame || !*frame) break;
            if ((*frame)->payload.size() > AttachFrame::maxPayloadBytes) std::abort();
            reading.frames.push_back(**std::move(frame));
        }
        if (!reading.isBroken && !part.empty()) std::abort();
    }
    return reading;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = read(bytes, std::max<std::size_t>(size, 1));
    if (read(bytes, 1) != whole || read(bytes, 3) != whole) std::abort();
    std::string written;
    for (const auto& frame : whole.frames) {
        written += frame.encoded();
        (void)decodeJSON<AttachJoin>(frame.payload);
        (void)decodeJSON<AttachSize>(frame.payload);
    }
    if (!bytes.starts_with(written)) std::abort();
    return 0;
}
