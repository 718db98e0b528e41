#include "Text/URL.hpp"

#include <algorithm>

#include "Platform/ASCII.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

constexpr bool isUnreserved(char c) {
    return isDigit(c) || isLetter(c) || c == '-' || c == '.' || c == '_' || c == '~';
}
constexpr bool isSubDelimiter(char c) {
    return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos;
}

/// RFC 3987's `ucschar`: no control characters, no surrogates, no private use, no noncharacters.
constexpr bool isLetterBeyondASCII(char32_t c) {
    if (c >= 0x10000) return (c & 0xFFFF) <= 0xFFFD && c <= 0xEFFFD && (c < 0xE0000 || c >= 0xE1000);
    return (c >= 0xA0 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) || (c >= 0xFDF0 && c <= 0xFFEF);
}

/// Whether a part holds nothing but unreserved characters, delimiters within a part, whole percent escapes,
/// letters beyond ASCII and what `others` adds.
bool isPart(std::string_view text, std::string_view others) {
    while (!text.empty()) {
        const char c = text.front();
        if (c == '%') {
            if (text.size() < 3 || !isHexDigit(text[1]) || !isHexDigit(text[2])) return false;
            text.remove_prefix(3);
        } else if (isUnreserved(c) || isSubDelimiter(c) || others.find(c) != std::string_view::npos) {
            text.remove_prefix(1);
        } else {
            const auto decoded = firstCodePoint(text);
            if (!decoded.isValid || !isLetterBeyondASCII(decoded.codePoint)) return false;
            text.remove_prefix(decoded.length);
        }
    }
    return true;
}

/// An escape in a name must stand for a letter: "%2F" or "%00" would let two readers see two hosts.
bool isRegisteredName(std::string_view host) {
    if (!isPart(host, "")) return false;
    for (auto at = host.find('%'); at != std::string_view::npos; at = host.find('%', at + 3)) {
        const auto byte = hexDigit(host[at + 1]) * 16 + hexDigit(host[at + 2]);
        if (byte < 0x80 && !isUnreserved(static_cast<char>(byte))) return false;
    }
    return true;
}

bool isIPv4(std::string_view text) {
    for (int group = 0; group < 4; ++group) {
        unsigned value = 0;
        std::size_t digits = 0;
        for (; digits < text.size() && isDigit(text[digits]); ++digits) {
            if (digits == 3) return false;
            value = value * 10 + static_cast<unsigned>(text[digits] - '0');
        }
        if (digits == 0 || value > 255 || (digits > 1 && text.front() == '0')) return false;
        text.remove_prefix(digits);
        if (group < 3) {
            if (text.empty() || text.front() != '.') return false;
            text.remove_prefix(1);
        }
    }
    return text.empty();
}

/// Groups of up to four hexadecimal digits, or nothing when the text is something else. Only the last may be
/// an IPv4 address, which stands for two.
std::optional<int> countIPv6Groups(std::string_view text, bool mayEndInIPv4) {
    int groups = 0;
    while (!text.empty()) {
        const auto colon = text.find(':');
        const auto group = text.substr(0, colon);
        if (colon == std::string_view::npos && mayEndInIPv4 && isIPv4(group)) return groups + 2;
        if (group.empty() || group.size() > 4 || !std::all_of(group.begin(), group.end(), isHexDigit)) {
            return std::nullopt;
        }
        ++groups;
        if (colon == std::string_view::npos) return groups;
        text.remove_prefix(colon + 1);
        if (text.empty()) return std::nullopt;
    }
    return groups;
}

bool isIPv6(std::string_view text) {
    const auto gap = text.find("::");
    if (gap == std::string_view::npos) return countIPv6Groups(text, true) == 8;
    const auto before = countIPv6Groups(text.substr(0, gap), false);
    const auto after = countIPv6Groups(text.substr(gap + 2), true);
    return before && after && *before + *after <= 7;
}

/// The text up to the first of the delimiters, which is taken off with it.
std::string_view takeUpTo(std::string_view& text, std::string_view delimiters) {
    const auto end = std::min(text.find_first_of(delimiters), text.size());
    const auto taken = text.substr(0, end);
    text.remove_prefix(end);
    return taken;
}

bool readPort(std::string_view digits, URL& url) {
    if (digits.empty()) return true;
    unsigned port = 0;
    for (const char c : digits) {
        if (!isDigit(c)) return false;
        port = port * 10 + static_cast<unsigned>(c - '0');
        if (port > 65'535) return false;
    }
    url.port = static_cast<std::uint16_t>(port);
    return true;
}

bool readAuthority(std::string_view authority, URL& url) {
    if (const auto at = authority.rfind('@'); at != std::string_view::npos) {
        const auto userInfo = authority.substr(0, at);
        if (!isPart(userInfo, ":")) return false;
        url.userInfo = std::string(userInfo);
        authority.remove_prefix(at + 1);
    }
    if (authority.starts_with('[')) {
        const auto close = authority.find(']');
        if (close == std::string_view::npos || !isIPv6(authority.substr(1, close - 1))) return false;
        url.host = std::string(authority.substr(1, close - 1));
        authority.remove_prefix(close + 1);
    } else {
        const auto host = takeUpTo(authority, ":");
        if (!isRegisteredName(host)) return false;
        url.host = std::string(host);
    }
    if (authority.empty()) return true;
    return authority.front() == ':' && readPort(authority.substr(1), url);
}

}  // namespace

std::optional<URL> URL::parse(std::string_view text) {
    if (text.size() > maxBytes) return std::nullopt;
    URL url;
    const auto scheme = takeUpTo(text, ":/?#");
    const auto isSchemeCharacter = [](char c) {
        return isLetter(c) || isDigit(c) || c == '+' || c == '-' || c == '.';
    };
    if (!text.starts_with(':') || scheme.empty() || !isLetter(scheme.front()) ||
        !std::all_of(scheme.begin(), scheme.end(), isSchemeCharacter)) {
        return std::nullopt;
    }
    url.scheme = std::string(scheme);
    text.remove_prefix(1);

    if (text.starts_with("//")) {
        text.remove_prefix(2);
        if (!readAuthority(takeUpTo(text, "/?#"), url)) return std::nullopt;
    }
    const auto path = takeUpTo(text, "?#");
    if (!isPart(path, ":@/")) return std::nullopt;
    url.path = std::string(path);
    if (text.starts_with('?')) {
        text.remove_prefix(1);
        const auto query = takeUpTo(text, "#");
        if (!isPart(query, ":@/?")) return std::nullopt;
        url.query = std::string(query);
    }
    if (text.starts_with('#')) {
        text.remove_prefix(1);
        if (!isPart(text, ":@/?")) return std::nullopt;
        url.fragment = std::string(text);
    }
    return url;
}

}  // namespace tarvo
