#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "Platform/FileDescriptor.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

// What the rooms' file functions share once a file is open. Failures are the system's error numbers.

/// Zero for a regular file, else the error that tells why it cannot be read as one: EISDIR or ENOTSUP.
[[nodiscard]] int refusalOf(const struct stat& status);

/// The bytes of an open file from where it stands to its end; more than `maxBytes` fails with EFBIG.
/// `expected` is the length that the file told, and only a hint.
[[nodiscard]] Result<std::string, int> readToEnd(const FileDescriptor& file, std::size_t expected,
                                                 std::size_t maxBytes);

}  // namespace tarvo
