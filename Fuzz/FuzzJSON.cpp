// The parser, the sorting copy and the writer agree with one another on every text.

#include <cstdlib>

#include "JSON/JSONMembers.hpp"
#include "JSON/JSONValue.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto sorted = sortedJSON(text);
    const auto value = JSONValue::parse(text);
    // The copy keeps numbers that no double can hold, so it may accept more, never less, and nothing else.
    if (value && !sorted) std::abort();
    JSONReader reader(text);
    if (sorted && !JSONValue::read(reader) && reader.fault() != JSONFault::numberOutOfRange) std::abort();
    if (sorted && sortedJSON(*sorted) != sorted) std::abort();
    if (value && JSONValue::parse(*sorted) != value) std::abort();
    if (value && JSONValue::parse(value->serialized(true)) != value) std::abort();
    return 0;
}
