#pragma once

#include <filesystem>
#include <string_view>

#include "Mesh/ProviderOutputFormatMatrix.hpp"

namespace tarvo {

/// Where the providers keep the logs of their sessions. Nothing here touches the disk.
namespace ProviderSessionLogLocator {

/// Below "projects", named after the working directory with every character but ASCII letters and digits
/// turned into "-".
[[nodiscard]] std::filesystem::path claudeTranscriptDirectory(const std::filesystem::path& providerHome,
                                                              const std::filesystem::path& workingDirectory);
[[nodiscard]] std::filesystem::path codexRolloutRoot(const std::filesystem::path& providerHome);
[[nodiscard]] bool isTranscript(std::string_view fileName, ProviderSessionLogFormat format);

}  // namespace ProviderSessionLogLocator
}  // namespace tarvo
