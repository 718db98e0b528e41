#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Configuration/FennimarkMarkers.hpp"

namespace tarvo {

struct MarkerMergeResult {
    std::string content;
    /// Whether `content` differs from the text that was handed in; when it does not, nothing is to be
    /// written.
    bool changed = false;
    /// Why the text was left alone; the caller shows it as a warning.
    std::optional<std::string> note;

    bool operator==(const MarkerMergeResult&) const = default;
};

/// The only way in which generated text enters a file that a person may also edit. What lies outside the
/// markers is kept byte for byte, and a text whose markers do not make exactly one block is left untouched.
namespace MarkerBlockMerge {

/// A whole managed block around the trimmed body, without a line feed after the end marker. Markers within
/// the body are written in a form that closes nothing.
[[nodiscard]] std::string block(std::string_view body);

/// The file's present text, or nothing, with the block put in its place or behind the text.
[[nodiscard]] MarkerMergeResult merge(std::optional<std::string_view> existing, std::string_view body);

/// The text without the block. A text that held nothing else comes out empty, but for white space before it.
[[nodiscard]] MarkerMergeResult removeBlock(std::string_view from,
                                            const BlockMarkers& markers = BlockMarkers::fennimark);

}  // namespace MarkerBlockMerge
}  // namespace tarvo
