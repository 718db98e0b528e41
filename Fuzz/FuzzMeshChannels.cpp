// Whatever stands in the file of channels: it is read whole or not at all, and what was read is written the
// same when it is read again.

#include <cstdlib>

#include "Mesh/MeshChannel.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const auto channels = MeshChannelsFile::parse({reinterpret_cast<const char*>(data), size});
    if (!channels) return 0;
    const auto text = MeshChannelsFile::serialize(*channels);
    const auto again = MeshChannelsFile::parse(text);
    if (!again || MeshChannelsFile::serialize(*again) != text) std::abort();
    for (const auto& channel : *channels) {
        const auto count = channel.memberAgentIDs.size();
        if (channel.validate() && (count < MeshChannel::minMembers || count > MeshChannel::maxMembers))
            std::abort();
    }
    return 0;
}
