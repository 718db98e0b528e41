#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Mesh/FreshContextVerifier.hpp"

namespace tarvo {

/// A provider's program as the independent reviewer of a task: it is started anew, without a session behind
/// it, is given the request on its standard input, and its first words are its verdict.
class ProviderReviewer final : public FreshContextVerifier {
  public:
    static constexpr std::chrono::milliseconds defaultTimeout = std::chrono::minutes(10);

    struct Options {
        /// Whose form of output it has; an id that is not known stands for plain text.
        std::string providerID{};
        /// The program and its arguments. It finds what it has to judge on its standard input.
        std::vector<std::string> command{};
        /// Where it runs. One that is empty keeps what the work's author left for such programs to read, a
        /// file of instructions, say, from reaching the reviewer.
        std::filesystem::path directory{};
        std::chrono::milliseconds timeout = defaultTimeout;
        /// "NAME=value" each; absent: ours.
        std::optional<std::vector<std::string>> environment{};
        /// Once it can be read, the time is over. -1 for none.
        int stopDescriptor = -1;
    };

    explicit ProviderReviewer(Options options);

    /// How a provider's program is told to answer what it reads from its standard input and to end. Nothing
    /// for a provider that is not known to do so.
    [[nodiscard]] static std::optional<std::vector<std::string>> command(std::string_view providerID);
    /// The providers that `command` knows.
    [[nodiscard]] static std::vector<std::string> providerIDs();

    /// Fails when the program cannot be started, does not end in time, ends with anything but exit status 0,
    /// or begins with other words than a verdict.
    Result<FreshContextVerificationResult, std::string> verify(
        const FreshContextVerificationRequest& request) override;

  private:
    Options options_;
};

}  // namespace tarvo
