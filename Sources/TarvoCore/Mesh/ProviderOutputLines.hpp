#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "JSON/JSONReader.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {

/// JSON lines of a program that is not trusted, taken one by one from where they lie.
namespace ProviderOutputLines {

/// A longer line is passed over unread.
inline constexpr std::size_t maxLineBytes = std::size_t{16} << 20;
inline constexpr std::size_t maxDepth = 128;

/// The line without the white space of JSON around it, if it begins and ends like an object.
[[nodiscard]] std::optional<std::string_view> objectText(std::string_view line);

/// Calls `visit` with each line that looks like an object, from the first on, until it gives true.
template <class Visit>
void findFirst(std::string_view output, Visit visit) {
    while (!output.empty()) {
        const auto end = output.find('\n');
        const auto line = output.substr(0, end);
        output = end == std::string_view::npos ? std::string_view() : output.substr(end + 1);
        if (const auto object = objectText(line); object && visit(*object)) return;
    }
}

/// The same from the last line backwards.
template <class Visit>
void findLast(std::string_view output, Visit visit) {
    while (!output.empty()) {
        const auto before = output.rfind('\n');
        const auto line = before == std::string_view::npos ? output : output.substr(before + 1);
        output = before == std::string_view::npos ? std::string_view() : output.substr(0, before);
        if (const auto object = objectText(line); object && visit(*object)) return;
    }
}

/// Lets `read` take the one value that a line is. False when the line is no JSON, whatever was read of it by
/// then. A line that only holds broken UTF-8 is read once more, repaired: `read` begins anew then.
template <class Read>
bool readLine(std::string_view line, Read read) {
    const auto attempt = [&](std::string_view text) {
        JSONReader reader(text, {.maxDepth = maxDepth, .maxBytes = 3 * maxLineBytes});
        read(reader);
        return reader.finish() ? JSONFault::none : reader.fault();
    };
    const auto fault = attempt(line);
    return fault == JSONFault::none ||
           (fault == JSONFault::badUTF8 && attempt(repaired(line)) == JSONFault::none);
}

/// Calls `onMember` with the name of each member of the object that comes next; it takes the member's value.
/// A value of another kind is passed over.
template <class OnMember>
void readMembers(JSONReader& reader, OnMember onMember) {
    if (reader.kind() != JSONKind::object) {
        reader.skip();
        return;
    }
    if (!reader.beginObject()) return;
    while (const auto name = reader.nextKey()) onMember(*name);
}

/// The next value if it is a text; passed over if not.
[[nodiscard]] std::optional<std::string> readText(JSONReader& reader);

/// Whether a line is an object whose `type` is that word. What stands behind the type is not looked at.
[[nodiscard]] bool isOfType(std::string_view line, std::string_view type);

}  // namespace ProviderOutputLines
}  // namespace tarvo
