#include "Mesh/ProviderOutputFormatMatrix.hpp"

#include <algorithm>
#include <array>

namespace tarvo {

std::string_view rawValue(ProviderReplyFormat format) {
    switch (format) {
        case ProviderReplyFormat::streamJSONAssistant:
            return "streamJSONAssistant";
        case ProviderReplyFormat::structuredJSONLinesUnverified:
            return "structuredJSONLinesUnverified";
        case ProviderReplyFormat::rawText:
            return "rawText";
    }
    return "rawText";
}

namespace ProviderOutputFormatMatrix {
namespace {

struct Row {
    std::string_view providerID;
    ProviderReplyFormat reply;
    ProviderUsageFormat usage;
    ProviderSessionLogFormat sessionLog;
};

/// A provider that is not listed prints plain text and reports nothing.
constexpr Row unlisted{"", ProviderReplyFormat::rawText, ProviderUsageFormat::unreported,
                       ProviderSessionLogFormat::unsupported};
constexpr std::array rows{
    Row{"claude", ProviderReplyFormat::streamJSONAssistant, ProviderUsageFormat::claudeResultFrame,
        ProviderSessionLogFormat::claudeTranscriptJSONL},
    Row{"codex", ProviderReplyFormat::structuredJSONLinesUnverified, ProviderUsageFormat::codexTurnCompleted,
        ProviderSessionLogFormat::codexRolloutJSONL},
};

const Row& row(std::string_view providerID) {
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [&](const Row& listed) { return listed.providerID == providerID; });
    return found == rows.end() ? unlisted : *found;
}

}  // namespace

ProviderReplyFormat replyFormat(std::string_view providerID) {
    return row(providerID).reply;
}

ProviderUsageFormat usageFormat(std::string_view providerID) {
    return row(providerID).usage;
}

ProviderSessionLogFormat sessionLogFormat(std::string_view providerID) {
    return row(providerID).sessionLog;
}

std::string describe(std::string_view providerID) {
    std::string text(providerID);
    switch (replyFormat(providerID)) {
        case ProviderReplyFormat::streamJSONAssistant:
            return text += ": stream-json assistant frames — parsed replies supported.";
        case ProviderReplyFormat::structuredJSONLinesUnverified:
            return text += ": JSON lines in an unverified shape — replies extracted heuristically.";
        case ProviderReplyFormat::rawText:
            break;
    }
    return text += ": no structured output — replies read as raw text.";
}

std::string describeUsage(std::string_view providerID) {
    std::string text(providerID);
    switch (usageFormat(providerID)) {
        case ProviderUsageFormat::claudeResultFrame:
            return text += ": reports tokens, cost, and per-model breakdown.";
        case ProviderUsageFormat::codexTurnCompleted:
            return text += ": reports tokens only — cost is not reported.";
        case ProviderUsageFormat::unreported:
            break;
    }
    return text += ": reports no token or cost data.";
}

}  // namespace ProviderOutputFormatMatrix
}  // namespace tarvo
