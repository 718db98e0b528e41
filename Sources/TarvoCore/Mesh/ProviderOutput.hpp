#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mesh/ProviderOutputFormatMatrix.hpp"

namespace tarvo {

/// The reply in what a provider's program printed. The output is not trusted: it may be damaged, endless or
/// no text at all.
namespace ProviderReplyExtractor {

inline constexpr std::size_t maxRawBytes = 65'536;
/// Of a reply that was read from frames or lines.
inline constexpr std::size_t maxStructuredBytes = std::size_t{1} << 20;

enum class Kind {
    /// From frames of the provider's own form.
    strict,
    /// From whatever texts its JSON lines hold.
    harvested,
    /// The output itself, or its beginning.
    raw,
};
struct Reply {
    std::string text;
    Kind kind = Kind::raw;
    /// The bytes that were cut off its end.
    std::size_t droppedBytes = 0;
    bool operator==(const Reply&) const = default;
};
[[nodiscard]] Reply extract(std::string_view standardOutput, std::string_view providerID);

}  // namespace ProviderReplyExtractor

struct ModelUsage {
    std::optional<std::string> model{};
    std::int64_t inputTokens = 0;
    std::int64_t outputTokens = 0;
    std::int64_t cacheCreationTokens = 0;
    std::int64_t cacheReadTokens = 0;
    std::int64_t reasoningTokens = 0;
    std::optional<double> costUSD{};
    bool operator==(const ModelUsage&) const = default;
};

/// What a run used, as its provider says. Counts that are no whole numbers, or negative, are not believed.
struct AgentRunUsage {
    std::string providerID{};
    ProviderUsageFormat format = ProviderUsageFormat::unreported;
    std::vector<ModelUsage> models{};
    std::optional<double> reportedCostUSD{};
    bool operator==(const AgentRunUsage&) const = default;
};

namespace ProviderUsageExtractor {

[[nodiscard]] std::optional<AgentRunUsage> extract(std::string_view standardOutput,
                                                   std::string_view providerID);
/// A model's name that can be shown: at most 128 characters of letters, digits, "._:-[]/" and the blank.
[[nodiscard]] std::optional<std::string> modelID(std::string_view named);

}  // namespace ProviderUsageExtractor

/// What a provider's own log of a session tells.
namespace ProviderSessionLogUsage {

[[nodiscard]] std::optional<AgentRunUsage> extract(std::string_view contents, std::string_view providerID);
[[nodiscard]] std::optional<std::string> workingDirectory(std::string_view contents,
                                                          std::string_view providerID);

}  // namespace ProviderSessionLogUsage
}  // namespace tarvo
