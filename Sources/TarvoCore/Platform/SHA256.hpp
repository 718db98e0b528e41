#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

struct evp_md_ctx_st;

namespace tarvo {

/// The SHA-256 hash (FIPS 180-4) of bytes that come in pieces. One thread at a time. Throws only where the
/// cryptographic library of the system is broken.
class SHA256 {
  public:
    using Digest = std::array<std::uint8_t, 32>;

    SHA256();

    void update(std::string_view bytes);
    /// The hash of all bytes since the start or the last `finish`.
    [[nodiscard]] Digest finish();

    /// The hash of bytes that are all there.
    [[nodiscard]] static Digest digest(std::string_view bytes);
    /// 64 lower-case hexadecimal digits.
    [[nodiscard]] static std::string hexText(const Digest& digest);

  private:
    struct FreeContext {
        void operator()(evp_md_ctx_st* context) const;
    };

    void start();

    std::unique_ptr<evp_md_ctx_st, FreeContext> context_;
};

}  // namespace tarvo
