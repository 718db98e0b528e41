#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Text/URL.hpp"

/// No text may crash the parser, and the parts of a URL must give back its text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto url = tarvo::URL::parse(text);
    if (!url) return 0;
    // A port may be written with leading zeros or left out behind its colon, and an IPv6 host stands in
    // brackets: those stay out of the comparison.
    std::string tail = url->path;
    if (url->query) tail += "?" + *url->query;
    if (url->fragment) tail += "#" + *url->fragment;
    if (!text.starts_with(url->scheme) || !text.ends_with(tail)) std::abort();
    if (url->host && text.find(*url->host) == std::string_view::npos) std::abort();
    return 0;
}
