#pragma once

#include <string>
#include <string_view>

namespace tarvo {

enum class ProviderReplyFormat { streamJSONAssistant, structuredJSONLinesUnverified, rawText };
enum class ProviderUsageFormat { claudeResultFrame, codexTurnCompleted, unreported };
enum class ProviderSessionLogFormat { claudeTranscriptJSONL, codexRolloutJSONL, unsupported };

/// The name of the case.
[[nodiscard]] std::string_view rawValue(ProviderReplyFormat format);

/// What each provider's program prints, and what it leaves behind.
namespace ProviderOutputFormatMatrix {

[[nodiscard]] ProviderReplyFormat replyFormat(std::string_view providerID);
[[nodiscard]] ProviderUsageFormat usageFormat(std::string_view providerID);
[[nodiscard]] ProviderSessionLogFormat sessionLogFormat(std::string_view providerID);
/// A sentence about its replies.
[[nodiscard]] std::string describe(std::string_view providerID);
/// A sentence about what it tells of its cost.
[[nodiscard]] std::string describeUsage(std::string_view providerID);

}  // namespace ProviderOutputFormatMatrix
}  // namespace tarvo
