#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mesh/MeshHandle.hpp"
#include "Platform/UUID.hpp"

namespace tarvo {

/// A prompt in which the only instructions are the system's: what others said stands between fences that
/// carry a nonce of this prompt alone.
class TextBridgeRenderer {
  public:
    struct UntrustedBlock {
        std::string label{};
        std::optional<MeshHandle> author{};
        std::string text{};
    };
    struct Output {
        std::string prompt;
        /// The bytes of untrusted text that the cap cut off.
        std::size_t droppedBytes = 0;
    };

    /// 16 random bytes as 32 lower-case hexadecimal digits.
    [[nodiscard]] static std::string makeNonce();

    /// With a new nonce.
    TextBridgeRenderer() : TextBridgeRenderer(makeNonce()) {}
    explicit TextBridgeRenderer(std::string nonce) : nonce_(std::move(nonce)) {}

    [[nodiscard]] std::string preamble() const;
    [[nodiscard]] std::string openMarker(std::string_view label,
                                         const std::optional<MeshHandle>& author) const;
    [[nodiscard]] std::string closeMarker() const;
    /// No line of it can pose as a heading.
    [[nodiscard]] static std::string sanitise(std::string_view text);
    [[nodiscard]] static std::string sanitisedLabel(std::string_view label);

    /// `byteCap` bounds the whole prompt; what the system says itself is never cut.
    [[nodiscard]] static Output render(std::string_view authoritativeInstruction,
                                       const std::vector<UntrustedBlock>& untrusted, std::size_t byteCap);
    struct InboundMessage {
        MeshHandle from{};
        UUID threadID{};
        std::string text{};
        std::string persona{};
    };
    [[nodiscard]] static Output renderInboundMessage(const InboundMessage& message, std::size_t byteCap);

  private:
    std::string nonce_;
};

}  // namespace tarvo
