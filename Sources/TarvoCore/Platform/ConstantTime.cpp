#include "Platform/ConstantTime.hpp"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarvo {
namespace {

/// The `count` bytes at `at` as one number, and zeros for those beyond.
std::uint64_t word(const char* at, std::size_t count) {
    std::uint64_t value = 0;
    std::memcpy(&value, at, count);
    return value;
}

/// Keeps the compiler from knowing the value, so that it cannot leave a loop at the first difference.
void hide(std::uint64_t& value) {
    __asm__ volatile("" : "+r"(value));
}

}  // namespace

bool constantTimeEquals(std::string_view a, std::string_view b) {
    constexpr auto wordBytes = sizeof(std::uint64_t);
    if (a.size() != b.size()) return false;
    std::uint64_t difference = 0;
    std::size_t i = 0;
    for (; a.size() - i >= wordBytes; i += wordBytes) {
        difference |= word(a.data() + i, wordBytes) ^ word(b.data() + i, wordBytes);
        hide(difference);
    }
    if (i < a.size()) difference |= word(a.data() + i, a.size() - i) ^ word(b.data() + i, a.size() - i);
    hide(difference);
    return difference == 0;
}

}  // namespace tarvo
