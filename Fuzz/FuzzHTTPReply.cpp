// A hostile host's bytes: the answer read is the same however the bytes are cut, and never larger than
// allowed.

#include <algorithm>
#include <cstdlib>
#include <optional>

#include "HostReplyReader.hpp"

namespace {

using namespace tarvo;
using Progress = HostReplyReader::Progress;

constexpr std::size_t maxBodyBytes = 1000;

struct Outcome {
    Progress progress;
    unsigned status = 0;
    std::string body{};
    bool isKept = false;
};

bool isBroken(const Outcome& outcome) {
    return outcome.progress == Progress::malformed || outcome.progress == Progress::unfinished;
}

Outcome readInPieces(std::string_view bytes, std::size_t piece) {
    HostReplyReader reader(maxBodyBytes);
    auto progress = Progress::unfinished;
    for (; progress == Progress::unfinished && !bytes.empty();
         bytes.remove_prefix(std::min(piece, bytes.size())))
        progress = reader.read(bytes.substr(0, piece));
    if (progress == Progress::unfinished) progress = reader.end();
    if (progress != Progress::whole) return {progress};
    const bool isKept = reader.leavesConnectionOpen();
    auto reply = reader.takeReply();
    return {progress, reply.status, std::move(reply.body), isKept};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto whole = readInPieces(bytes, std::max<std::size_t>(size, 1));
    if (whole.body.size() > maxBodyBytes) std::abort();
    for (const std::size_t piece : {1U, 3U, 64U}) {
        const auto again = readInPieces(bytes, piece);
        // A fault in a head may be seen at once or at the head's end, which need not come.
        if (isBroken(again) && isBroken(whole)) continue;
        if (again.progress != whole.progress || again.status != whole.status || again.body != whole.body)
            std::abort();
        // What stands behind the answer may not have come yet.
        if (whole.isKept && !again.isKept) std::abort();
    }
    return 0;
}
