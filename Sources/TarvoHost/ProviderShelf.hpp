#pragma once

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AIProvider.hpp"
#include "JSON/JSONCodec.hpp"
#include "TarvoHost/HostPaths.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

/// What the person set for providers' programs. A provider that is not named may be launched.
struct ProviderPreferences {
    std::vector<std::string> disabled;
    bool operator==(const ProviderPreferences&) const = default;
};

template <>
inline constexpr auto wire<ProviderPreferences> = record(defaulted("disabled",
                                                                   &ProviderPreferences::disabled));

/// The coding agents' programs as this machine has them, and which of them the person lets run. May be used
/// from several threads.
class ProviderShelf {
  public:
    static Result<std::unique_ptr<ProviderShelf>, std::string> open(const HostPaths& paths,
                                                                    const Clock& clock, HostNotices& notices);

    /// The provider's program, by the host's own search path as it is now; nothing when it is not installed.
    [[nodiscard]] static std::optional<std::filesystem::path> program(const AIProvider& provider);
    [[nodiscard]] bool isEnabled(std::string_view providerID) const;
    /// The error is one line for a person: there is no such provider, or the file could not be written.
    Result<void, std::string> setEnabled(const std::string& providerID, bool enabled);

    /// What a shell is told to start that provider. The error tells why it cannot be started, a clause for
    /// the end of a sentence, with its full stop.
    [[nodiscard]] Result<std::string, std::string> launchCommand(std::string_view providerID) const;
    /// What stands on that command's line before the words that an interactive session begins with, empty
    /// when they stand by themselves; nothing for a program that takes none there.
    [[nodiscard]] static std::optional<std::string_view> openingArgument(std::string_view providerID);

  private:
    explicit ProviderShelf(std::filesystem::path file) : file_(std::move(file)) {}

    const std::filesystem::path file_;
    mutable std::mutex mutex_;
    ProviderPreferences preferences_;
};

}  // namespace tarvo
