// Whatever a peer sends: reading and judging it does not break, only a message with a sound cascade comes in,
// and each payload that was understood is encoded as it was when it is read again.

#include <cstdlib>

#include "Mesh/A2AExtensionRegistry.hpp"
#include "Mesh/A2AJSONRPC.hpp"
#include "Mesh/CascadeExtensionV1.hpp"
#include "Mesh/MailExtensionV1.hpp"
#include "Mesh/RoomExtensionV1.hpp"

namespace {

using namespace tarvo;

void require(bool condition) {
    if (!condition) std::abort();
}

template <class Payload>
bool isSound(const JSONValue& value) {
    const auto payload = Payload::decode(value);
    if (!payload) {
        require(!payload.error().reason.empty());
        return false;
    }
    const auto again = Payload::decode(payload->encoded());
    require(again && again->encoded() == payload->encoded());
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    require(A2AExtensionRegistry::parseActivation(text).size() <= A2AExtensionRegistry::maxActivatedURIs);

    const auto value = JSONValue::parse(text);
    if (!value) return 0;
    const auto request = A2AJSONRPCRequest::parse(*value);
    require(!request || value->objectValue() != nullptr);
    const auto message = decodeJSONValue<A2AMessage>(request && request->params ? *request->params : *value);
    if (!message) return 0;
    require(decodeJSONValue<A2AMessage>(encodeJSONValue(*message)) == message);

    const auto activated =
        A2AExtensionRegistry::parseActivation(A2AExtensionRegistry::renderActivation(message->extensions));
    const auto failed = A2AExtensionRegistry::admit(activated, *message);
    const auto* cascade = message->metadata.find(A2AExtensionRegistry::cascade);
    const bool isCascadeSound = cascade != nullptr && isSound<CascadeExtensionV1>(*cascade);
    require(failed ? !failed->message().empty() : isCascadeSound);
    for (const auto& [uri, payload] : message->metadata) {
        isSound<CascadeExtensionV1>(payload);
        isSound<MailExtensionV1>(payload);
        const auto sender = RoomExtensionV1::decodeSender(payload);
        require(!sender || MeshHandle::isValid(sender->rawValue()));
    }
    require(MeshHandle::isValid(MeshHandle::normalising(message->textContent()).rawValue()));
    return 0;
}
