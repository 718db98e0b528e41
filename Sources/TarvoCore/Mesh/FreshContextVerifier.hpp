#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Mesh/TaskEnvelope.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// What an independent reviewer is given: the end state, nothing of how it came to be.
struct FreshContextVerificationRequest {
    std::string diff{};
    std::vector<TaskEnvelope::Artifact> artifacts{};
    TaskEnvelope::AcceptanceCheck acceptanceCriteria{};
    std::string instruction{};
    bool operator==(const FreshContextVerificationRequest&) const = default;
};

struct FreshContextVerificationResult {
    bool passed = false;
    std::string output{};
    bool operator==(const FreshContextVerificationResult&) const = default;
};

namespace FreshContextVerifierRequestBuilder {

/// The author's transcript is taken and not used: the reviewer must not read the author's reasoning.
[[nodiscard]] FreshContextVerificationRequest build(std::string diff,
                                                    std::vector<TaskEnvelope::Artifact> artifacts,
                                                    TaskEnvelope::AcceptanceCheck acceptanceCriteria,
                                                    std::string_view authorTranscript);

}  // namespace FreshContextVerifierRequestBuilder

/// A reviewer that has not seen the work being done.
class FreshContextVerifier {
  public:
    virtual ~FreshContextVerifier() = default;
    /// The error is a sentence: no verdict could be had, which is not a verdict of failure.
    virtual Result<FreshContextVerificationResult, std::string> verify(
        const FreshContextVerificationRequest& request) = 0;
};

/// What a reviewer's output says by its first words: true for "VERDICT: PASS", false for "VERDICT: FAIL",
/// nothing otherwise. White space before it is passed over.
[[nodiscard]] std::optional<bool> freshContextVerdict(std::string_view output);

}  // namespace tarvo
