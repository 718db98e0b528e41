#pragma once

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// What a person should know of a start or of a trouble since, one line each.
using HostNotices = std::vector<std::string>;

/// Moves a file that can't be understood out of the way, under a name that tells when; its bytes stay as they
/// are.
Result<void, std::string> setAside(const std::filesystem::path& path, std::string_view why, Milliseconds now,
                                   HostNotices& notices);

/// The record in a file of the host's state, or nothing when there is no such file. One that can't be
/// understood is set aside; one that can't be read at all is an error, since nobody knows what it holds.
template <class T>
Result<std::optional<T>, std::string> loadState(const std::filesystem::path& path, Milliseconds now,
                                                HostNotices& notices) {
    constexpr std::size_t maxStateBytes = std::size_t{256} << 20;
    const auto text = readFile(path, maxStateBytes);
    if (!text && text.error().code == ENOENT) return std::nullopt;
    if (!text) return failure(text.error().message());
    auto state = decodeJSON<T>(*text);
    if (state) return std::optional<T>(*std::move(state));
    if (auto moved = setAside(path, state.error().message(), now, notices); !moved)
        return failure(moved.error());
    return std::nullopt;
}

/// The failure with the file told as it is below the directory: words that an agent may read, whom the paths
/// of this machine do not concern.
[[nodiscard]] std::string messageBelow(const std::filesystem::path& directory, const FileError& error);

template <class T>
Result<void, FileError> storeState(const std::filesystem::path& path, const T& state) {
    return writeFileAtomically(path, encodeJSON(state, storedJSON) + "\n", 0600);
}

template <class T>
Result<void, std::string> saveState(const std::filesystem::path& path, const T& state) {
    auto written = storeState(path, state);
    if (!written) return failure(written.error().message());
    return {};
}

}  // namespace tarvo
