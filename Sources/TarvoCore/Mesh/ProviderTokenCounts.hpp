#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "JSON/JSONReader.hpp"
#include "Mesh/ProviderOutput.hpp"

namespace tarvo {

/// The counts that one usage object of a provider holds.
struct ProviderTokenCounts {
    /// What a provider calls the members. An empty name is that of none.
    struct Names {
        std::string_view input;
        std::string_view output;
        std::string_view cacheCreation;
        std::string_view cacheRead;
        std::string_view reasoning;
        std::string_view cost;
    };
    static constexpr Names claudeUsage{
        "input_tokens", "output_tokens", "cache_creation_input_tokens", "cache_read_input_tokens", "", ""};
    static constexpr Names claudeModelUsage{
        "inputTokens", "outputTokens", "cacheCreationInputTokens", "cacheReadInputTokens", "", "costUSD"};
    static constexpr Names codexUsage{
        "input_tokens",        "output_tokens",           "cache_write_input_tokens",
        "cached_input_tokens", "reasoning_output_tokens", ""};

    /// A count that is not believed is 0 here; so is one that is missing.
    ModelUsage usage{};
    /// Neither of input and output is missing, and every count that is there is believed.
    bool isComplete = false;
    /// Every count that has a name is there and believed.
    bool isWhole = false;

    /// Takes the next value; nothing when it is no object.
    [[nodiscard]] static std::optional<ProviderTokenCounts> read(JSONReader& reader, const Names& names);
    /// Adds counts, which stay at the greatest number there is.
    static void add(ModelUsage& to, const ModelUsage& more);
};

/// The next value if it is an amount of money: finite and not negative. Passed over if not.
[[nodiscard]] std::optional<double> readProviderCost(JSONReader& reader);

}  // namespace tarvo
