#pragma once

#include <cstddef>
#include <string>

namespace tarvo {

/// Unpredictable bytes from the system, fit for secrets. Ends the program should the system have none to
/// give.
[[nodiscard]] std::string secureRandomBytes(std::size_t count);

/// `byteCount` unpredictable bytes as twice as many lower-case hexadecimal digits.
[[nodiscard]] std::string secureRandomHex(std::size_t byteCount);

/// Where a unit takes its random bytes from, so that a test can know them.
struct RandomSource {
    RandomSource() = default;
    RandomSource(const RandomSource&) = delete;
    RandomSource& operator=(const RandomSource&) = delete;
    virtual ~RandomSource();
    /// Exactly `count` bytes. May be called from several threads.
    [[nodiscard]] virtual std::string bytes(std::size_t count) = 0;
};

/// The live source.
struct SecureRandomSource final : RandomSource {
    [[nodiscard]] std::string bytes(std::size_t count) override;
};

}  // namespace tarvo
