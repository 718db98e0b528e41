#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "JSON/JSONCodec.hpp"

namespace tarvo {

/// An agent's public name on the mesh: 1 to 48 characters, the first a lower-case ASCII letter or a digit,
/// the others such or "-" or "_". One that was made by default is `unknown`.
class MeshHandle {
  public:
    static constexpr std::size_t maxLength = 48;
    static constexpr std::string_view unknownText = "unknown-sender";

    MeshHandle() : rawValue_(unknownText) {}
    static MeshHandle unknown() { return {}; }

    [[nodiscard]] static bool isValid(std::string_view text);
    /// Nothing for an invalid text.
    [[nodiscard]] static std::optional<MeshHandle> make(std::string_view text);
    /// A handle out of any text: lower case, every run of other characters than letters and digits of ASCII
    /// one "-", none at the ends; `unknown` when nothing is left.
    [[nodiscard]] static MeshHandle normalising(std::string_view text);

    [[nodiscard]] const std::string& rawValue() const { return rawValue_; }
    [[nodiscard]] const std::string& description() const { return rawValue_; }

    auto operator<=>(const MeshHandle&) const = default;

  private:
    explicit MeshHandle(std::string valid) : rawValue_(std::move(valid)) {}

    std::string rawValue_;
};

/// An invalid one in stored data is read as `unknown` rather than refused.
template <>
inline constexpr auto wire<MeshHandle> = textForm<MeshHandle>(
    "a handle",
    [](std::string_view text) {
        return std::optional(MeshHandle::make(text).value_or(MeshHandle::unknown()));
    },
    [](const MeshHandle& handle) { return handle.rawValue(); });

}  // namespace tarvo
