// Whatever stands in an envelope: what was understood comes back from its text unchanged, and neither judging
// it nor moving it breaks. None is ever completed without evidence. Texts are compared, as an offset can take
// an instant beyond the years that a text can say.

#include <cstdlib>

#include "Mesh/A2ATaskRecord.hpp"

namespace {

using namespace tarvo;

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto envelope = decodeJSON<TaskEnvelope>(text);
    if (!envelope) return 0;
    const auto again = decodeJSON<TaskEnvelope>(encodeJSON(*envelope));
    require(again && encodeJSON(*again) == encodeJSON(*envelope));

    const auto judged = envelope->validated();
    require(judged ? *judged == *envelope
                   : !judged.error().code().empty() && !judged.error().message().empty());
    auto record = A2ATaskRecord::begin(*envelope, envelope->id, {}, {}, {});
    for (const auto& [state, word] : wire<A2ATaskState>.table) {
        for (const auto& moved : {envelope->transitioned(state, std::string(word)),
                                  envelope->finalized(state, {}, envelope->artifacts, {})}) {
            if (!moved) continue;
            require(!isTerminal(envelope->state));
            require(state != A2ATaskState::completed || moved->evidence->acceptancePassed);
            record.apply(*moved, {});
        }
    }
    const auto task = record.encodedTask();
    require(task["history"]->arrayValue()->size() == record.transitions.size());
    const auto stored = decodeJSON<A2ATaskRecord>(encodeJSON(record));
    require(stored && encodeJSON(*stored) == encodeJSON(record));
    return 0;
}
