#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvo {

/// A path as git prints it where it would quote it: in double quotes with the escapes of C when it holds a
/// quote, a backslash or a control character, else as it is. Nothing for quotes that do not close.
[[nodiscard]] std::optional<std::string> unquotedGitPath(std::string_view printed);

/// The parts of an output whose entries end in NUL.
[[nodiscard]] std::vector<std::string_view> splitAtNul(std::string_view output);

/// Whether the path is the directory or lies beneath it; both without links.
[[nodiscard]] bool liesWithin(const std::filesystem::path& path, const std::filesystem::path& directory);

}  // namespace tarvo
