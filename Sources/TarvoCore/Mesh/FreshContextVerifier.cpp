#include "Mesh/FreshContextVerifier.hpp"

#include <fmt/format.h>

#include <utility>

#include "Platform/ASCII.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace FreshContextVerifierRequestBuilder {

FreshContextVerificationRequest build(std::string diff, std::vector<TaskEnvelope::Artifact> artifacts,
                                      TaskEnvelope::AcceptanceCheck acceptanceCriteria,
                                      std::string_view /*authorTranscript*/) {
    std::string listed;
    for (const auto& artifact : artifacts) {
        if (!listed.empty()) listed += '\n';
        listed += artifact.name + ": " + artifact.location;
    }
    auto instruction = fmt::format(
        "Review the proposed end state using ONLY the supplied diff, artifacts, and acceptance criteria.\n"
        "Flag only gaps that affect correctness or the stated requirements; everything else is optional.\n"
        "Judge the end state, not intermediate steps. Return exactly `VERDICT: PASS` or `VERDICT: FAIL`, "
        "followed by a concise rationale.\n"
        "\n"
        "ACCEPTANCE CRITERIA\n"
        "Pass/fail command: {}\n"
        "End-to-end verification: {}\n"
        "\n"
        "DIFF / PROPOSED END STATE\n"
        "{}\n"
        "\n"
        "ARTIFACTS\n"
        "{}",
        acceptanceCriteria.passFailCommand, acceptanceCriteria.endToEndVerification, diff,
        artifacts.empty() ? "(none)" : listed);
    return {std::move(diff), std::move(artifacts), std::move(acceptanceCriteria), std::move(instruction)};
}

}  // namespace FreshContextVerifierRequestBuilder

std::optional<bool> freshContextVerdict(std::string_view output) {
    constexpr std::string_view announced = "VERDICT: ";
    constexpr std::size_t wordLength = 4;
    const auto text = trimmed(output);
    if (!text.starts_with(announced)) return std::nullopt;
    const auto rest = text.substr(announced.size());
    const auto word = rest.substr(0, wordLength);
    if (word != "PASS" && word != "FAIL") return std::nullopt;
    // "PASSABLE" and "PASS/FAIL" are no verdicts.
    if (rest.size() > wordLength) {
        const char next = rest[wordLength];
        if (isLetter(next) || isDigit(next) || next == '_' || next == '/' || next == '|') return std::nullopt;
    }
    return word == "PASS";
}

}  // namespace tarvo
