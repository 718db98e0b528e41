// Any include file within its limits can be matched against any path in steps that their lengths bound, and
// slashes around a path make no difference. A literal pattern matches itself unless a later rule takes it
// back. The input is the file and a path, with a NUL byte between them.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Text/UTF8.hpp"
#include "Worktrees/WorktreeIncludeMatcher.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    const auto path = nul == std::string_view::npos ? std::string_view() : input.substr(nul + 1);
    const auto matcher = WorktreeIncludeMatcher::parse(input.substr(0, nul));
    if (!matcher) return 0;
    for (const bool isDirectory : {false, true}) {
        const bool matches = matcher->matches(path, isDirectory);
        if (matches != matcher->matches("/" + std::string(path) + "/", isDirectory)) std::abort();
        if (matches && matcher->rules.empty()) std::abort();
    }
    if (matcher->rules.empty() || matcher->requiresTreeWalk) return 0;
    // With no negation among them every literal is taken in.
    for (const auto& literal : matcher->literalPaths) {
        if (!matcher->matches(literal, true)) std::abort();
    }
    return 0;
}
