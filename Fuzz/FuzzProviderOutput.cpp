// Any output gives a reply that is a text within its bounds, and usage without a number below zero; the names
// of models can be shown.

#include <cmath>
#include <cstdlib>

#include "Mesh/ProviderOutput.hpp"
#include "Text/UTF8.hpp"

namespace {

using namespace tarvo;

void expect(bool law) {
    if (!law) std::abort();
}

bool isCost(const std::optional<double>& cost) {
    return !cost || (std::isfinite(*cost) && *cost >= 0);
}

void expectSound(const std::optional<AgentRunUsage>& usage, std::string_view providerID) {
    if (!usage) return;
    expect(usage->providerID == providerID && isCost(usage->reportedCostUSD));
    expect(usage->format == ProviderOutputFormatMatrix::usageFormat(providerID));
    for (const auto& model : usage->models) {
        expect(model.inputTokens >= 0 && model.outputTokens >= 0 && model.cacheCreationTokens >= 0 &&
               model.cacheReadTokens >= 0 && model.reasoningTokens >= 0 && isCost(model.costUSD));
        expect(!model.model || ProviderUsageExtractor::modelID(*model.model) == model.model);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    for (const std::string_view providerID : {"claude", "codex", "gemini", "cursor", "another"}) {
        const auto reply = ProviderReplyExtractor::extract(text, providerID);
        const bool isRaw = reply.kind == ProviderReplyExtractor::Kind::raw;
        expect(isValidUTF8(reply.text));
        expect(reply.text.size() <=
               (isRaw ? ProviderReplyExtractor::maxRawBytes : ProviderReplyExtractor::maxStructuredBytes));
        expect(isRaw || !reply.text.empty() || reply.droppedBytes > 0);
        expectSound(ProviderUsageExtractor::extract(text, providerID), providerID);
        expectSound(ProviderSessionLogUsage::extract(text, providerID), providerID);
        const auto directory = ProviderSessionLogUsage::workingDirectory(text, providerID);
        expect(!directory || (!directory->empty() && isValidUTF8(*directory)));
    }
    return 0;
}
