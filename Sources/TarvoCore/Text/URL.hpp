#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

/// An absolute URL in its parts, as RFC 3986 has it, with RFC 3987's letters beyond ASCII.
struct URL {
    static constexpr std::size_t maxBytes = 65'536;

    /// As written; its case tells nothing apart.
    std::string scheme;
    /// Absent without an authority; may be empty with one. An IPv6 address stands without its brackets.
    std::optional<std::string> host;
    std::optional<std::string> userInfo;
    /// Absent too when only its colon is written.
    std::optional<std::uint16_t> port;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;

    /// Nothing for what is not exactly a URL: without a scheme, with white space, a control character, a
    /// backslash or a broken percent escape, a port beyond 65535, a host that hides a delimiter behind an
    /// escape, or beyond `maxBytes`. Escapes stay as written.
    static std::optional<URL> parse(std::string_view text);

    bool operator==(const URL&) const = default;
};

}  // namespace tarvo
