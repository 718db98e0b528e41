#pragma once

#include <filesystem>

#include "Platform/FileDescriptor.hpp"

namespace tarvo {

/// A connection to one of a running host's sockets; not open when nobody listens there. The directory's path
/// may be of any length.
[[nodiscard]] FileDescriptor connectToHostSocket(const std::filesystem::path& path);

}  // namespace tarvo
