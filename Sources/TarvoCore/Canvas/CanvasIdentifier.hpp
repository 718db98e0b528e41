#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tarvo {

/// The way from an id to a file name; every file of a canvas is named by it.
namespace CanvasIdentifier {

/// The id with every character but ASCII letters, digits, "-" and "_" replaced by "-", and without "-" at
/// its ends. Nothing when no character is left, or more than 128.
[[nodiscard]] std::optional<std::string> sanitized(std::string_view id);

/// What is said of an id that makes no file name.
[[nodiscard]] std::string unusableText(std::string_view id);

}  // namespace CanvasIdentifier
}  // namespace tarvo
