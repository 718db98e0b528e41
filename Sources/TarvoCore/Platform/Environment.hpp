#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarvo {

/// The variable's value when it is set and not empty.
std::optional<std::string> environmentValue(const char* name);

/// The home directory that the system's user table gives the current user; the root directory when it knows
/// none.
///
/// Reads the table itself, so that a statically linked program needs no name-service plug-ins.
std::filesystem::path systemHomeDirectory();

/// `HOME` when set and not empty, otherwise the system's home directory of the current user.
std::filesystem::path userHomeDirectory();

}  // namespace tarvo
