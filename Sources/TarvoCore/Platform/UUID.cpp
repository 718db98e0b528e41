#include "Platform/UUID.hpp"

#include <pthread.h>
#include <sys/random.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#include "Platform/ASCII.hpp"

namespace tarvo {
namespace {

bool isHyphenPosition(std::size_t i) {
    return i == 8 || i == 13 || i == 18 || i == 23;
}

std::string render(const UUID& id, const char* digits) {
    std::string text(36, '-');
    std::size_t at = 0;
    for (const auto byte : id.bytes) {
        if (isHyphenPosition(at)) ++at;
        text[at++] = digits[byte >> 4];
        text[at++] = digits[byte & 15];
    }
    return text;
}

/// How often this process came out of a fork.
std::atomic<unsigned> forkCount{0};

/// A thread's random bytes for the next ids: asking the system for each costs more than all else about one.
class RandomPool {
  public:
    void take(std::array<std::uint8_t, 16>& bytes) {
        // A forked child must not hand out what its parent does.
        if (used_ == bytes_.size() || forks_ != forkCount.load(std::memory_order_relaxed)) refill();
        const auto from = bytes_.begin() + static_cast<std::ptrdiff_t>(used_);
        std::copy_n(from, bytes.size(), bytes.begin());
        std::fill_n(from, bytes.size(), std::uint8_t{0});
        used_ += bytes.size();
    }

  private:
    void refill() {
        [[maybe_unused]] static const int registered =
            ::pthread_atfork(nullptr, nullptr, [] { forkCount.fetch_add(1, std::memory_order_relaxed); });
        forks_ = forkCount.load(std::memory_order_relaxed);
        // Up to 256 bytes come whole or not at all; only an interrupted call is worth another try.
        while (::getrandom(bytes_.data(), bytes_.size(), 0) != static_cast<ssize_t>(bytes_.size())) {
            if (errno != EINTR) std::abort();
        }
        used_ = 0;
    }

    std::array<std::uint8_t, 256> bytes_{};
    std::size_t used_ = bytes_.size();
    unsigned forks_ = 0;
};

}  // namespace

UUID UUID::random() {
    UUID id;
    thread_local RandomPool pool;
    pool.take(id.bytes);
    id.bytes[6] = static_cast<std::uint8_t>((id.bytes[6] & 0x0F) | 0x40);
    id.bytes[8] = static_cast<std::uint8_t>((id.bytes[8] & 0x3F) | 0x80);
    return id;
}

std::optional<UUID> UUID::parse(std::string_view text) {
    if (text.size() != 36) return std::nullopt;
    UUID id;
    std::size_t nibble = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isHyphenPosition(i)) {
            if (text[i] != '-') return std::nullopt;
            continue;
        }
        const int digit = hexDigit(text[i]);
        if (digit < 0) return std::nullopt;
        auto& byte = id.bytes[nibble / 2];
        byte = static_cast<std::uint8_t>(byte << 4 | digit);
        ++nibble;
    }
    return id;
}

std::string UUID::text() const {
    return render(*this, "0123456789ABCDEF");
}

std::string UUID::lowerCaseText() const {
    return render(*this, "0123456789abcdef");
}

}  // namespace tarvo
