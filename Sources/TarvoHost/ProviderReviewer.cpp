#include "TarvoHost/ProviderReviewer.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <iterator>
#include <utility>

#include "Mesh/ProviderOutput.hpp"
#include "Platform/RunProcess.hpp"
#include "Text/Graphemes.hpp"
#include "Text/TerminalText.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

struct ReviewingProgram {
    std::string_view providerID;
    std::vector<std::string> command;
};

const std::vector<ReviewingProgram>& reviewingPrograms() {
    // Codex refuses to run outside a repository unless it is told that this is meant.
    static const std::vector<ReviewingProgram> programs{
        {"claude", {"claude", "-p"}},
        {"codex", {"codex", "exec", "--skip-git-repo-check", "-"}},
        {"gemini", {"gemini", "-p", ""}},
    };
    return programs;
}

constexpr std::size_t maxOutputBytes = std::size_t{16} << 20;
constexpr std::size_t maxErrorBytes = std::size_t{64} << 10;

/// The beginning of what a program said, for the end of a sentence.
std::string beginningOf(std::string_view said) {
    constexpr std::size_t maxCharacters = 200;
    const auto text = trimmed(said);
    if (text.empty()) return "it said nothing";
    return "it said: " + onOneLine(prefixOfCharacters(text, maxCharacters));
}

}  // namespace

ProviderReviewer::ProviderReviewer(Options options) : options_(std::move(options)) {}

std::optional<std::vector<std::string>> ProviderReviewer::command(std::string_view providerID) {
    for (const auto& program : reviewingPrograms()) {
        if (program.providerID == providerID) return program.command;
    }
    return std::nullopt;
}

std::vector<std::string> ProviderReviewer::providerIDs() {
    std::vector<std::string> ids;
    for (const auto& program : reviewingPrograms()) ids.emplace_back(program.providerID);
    return ids;
}

Result<FreshContextVerificationResult, std::string> ProviderReviewer::verify(
    const FreshContextVerificationRequest& request) {
    if (options_.command.empty()) return failure(std::string("No reviewer's command is given."));
    const auto ended = runProcess({.arguments = options_.command,
                                   .environment = options_.environment,
                                   .workingDirectory = options_.directory,
                                   .standardInput = request.instruction,
                                   .timeout = options_.timeout,
                                   .maxStandardOutputBytes = maxOutputBytes,
                                   .maxStandardErrorBytes = maxErrorBytes,
                                   .stopDescriptor = options_.stopDescriptor});
    if (!ended) return failure(fmt::format("The reviewer could not be run: {}.", ended.error().message()));
    if (ended->timedOut) {
        return failure(
            fmt::format("The reviewer gave no verdict within {} seconds and was ended.",
                        std::chrono::duration_cast<std::chrono::seconds>(options_.timeout).count()));
    }
    if (!ended->status.isSuccess()) {
        const bool exited = ended->status.kind == ExitStatus::Kind::exited;
        return failure(fmt::format(
            "The reviewer failed ({} {}), and {}", exited ? "exit status" : "signal", ended->status.number,
            beginningOf(ended->standardError.empty() ? ended->standardOutput : ended->standardError)));
    }
    auto reply = ProviderReplyExtractor::extract(ended->standardOutput, options_.providerID);
    const auto verdict = freshContextVerdict(reply.text);
    if (!verdict) {
        return failure("The reviewer gave no verdict, which its first words must be; " +
                       beginningOf(reply.text));
    }
    return FreshContextVerificationResult{*verdict, std::move(reply.text)};
}

}  // namespace tarvo
