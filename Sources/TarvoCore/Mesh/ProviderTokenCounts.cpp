#include "Mesh/ProviderTokenCounts.hpp"

#include <array>
#include <limits>
#include <tuple>
#include <utility>

#include "Mesh/ProviderOutputLines.hpp"

namespace tarvo {
namespace {

enum class CountKind { missing, refused, believed };

/// A null counts as missing.
std::pair<CountKind, std::int64_t> readCount(JSONReader& reader) {
    const auto kind = reader.kind();
    if (kind != JSONKind::number) {
        reader.skip();
        return {kind == JSONKind::null ? CountKind::missing : CountKind::refused, 0};
    }
    const auto text = reader.numberText();
    if (!text) return {CountKind::refused, 0};
    const auto count = JSONReader(*text).integer();
    if (!count || *count < 0) return {CountKind::refused, 0};
    return {CountKind::believed, *count};
}

}  // namespace

std::optional<ProviderTokenCounts> ProviderTokenCounts::read(JSONReader& reader, const Names& names) {
    if (reader.kind() != JSONKind::object) {
        reader.skip();
        return std::nullopt;
    }
    ProviderTokenCounts counts;
    struct Entry {
        std::string_view name;
        std::int64_t& count;
        CountKind kind = CountKind::missing;
    };
    std::array entries{Entry{names.input, counts.usage.inputTokens},
                       Entry{names.output, counts.usage.outputTokens},
                       Entry{names.cacheCreation, counts.usage.cacheCreationTokens},
                       Entry{names.cacheRead, counts.usage.cacheReadTokens},
                       Entry{names.reasoning, counts.usage.reasoningTokens}};
    ProviderOutputLines::readMembers(reader, [&](std::string_view name) {
        if (!name.empty()) {
            for (auto& entry : entries) {
                if (entry.name != name) continue;
                std::tie(entry.kind, entry.count) = readCount(reader);
                return;
            }
            if (name == names.cost) {
                counts.usage.costUSD = readProviderCost(reader);
                return;
            }
        }
        reader.skip();
    });
    counts.isComplete = entries[0].kind == CountKind::believed && entries[1].kind == CountKind::believed;
    counts.isWhole = true;
    for (const auto& entry : entries) {
        counts.isComplete &= entry.kind != CountKind::refused;
        counts.isWhole &= entry.name.empty() || entry.kind == CountKind::believed;
    }
    return counts;
}

void ProviderTokenCounts::add(ModelUsage& to, const ModelUsage& more) {
    const auto addCount = [](std::int64_t& sum, std::int64_t count) {
        if (__builtin_add_overflow(sum, count, &sum)) sum = std::numeric_limits<std::int64_t>::max();
    };
    addCount(to.inputTokens, more.inputTokens);
    addCount(to.outputTokens, more.outputTokens);
    addCount(to.cacheCreationTokens, more.cacheCreationTokens);
    addCount(to.cacheReadTokens, more.cacheReadTokens);
    addCount(to.reasoningTokens, more.reasoningTokens);
}

std::optional<double> readProviderCost(JSONReader& reader) {
    if (reader.kind() != JSONKind::number) {
        reader.skip();
        return std::nullopt;
    }
    const auto text = reader.numberText();
    if (!text) return std::nullopt;
    // Beyond what a double can hold it is no number for the reader.
    const auto amount = JSONReader(*text).number();
    return amount && *amount >= 0 ? amount : std::nullopt;
}

}  // namespace tarvo
