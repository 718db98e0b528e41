#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "JSON/JSONValue.hpp"
#include "Providers/FileSnapshot.hpp"

namespace tarvo {

/// A JSON file of a person's, or of another tool's, that entries of ours are put into.
struct SharedJSONFile {
    /// Absent when there is no file.
    std::optional<std::string> text;
    JSONObject root;

    /// Nothing when it exists and its text is not one JSON object, or cannot be read as text at all.
    [[nodiscard]] static std::optional<SharedJSONFile> read(const std::filesystem::path& path,
                                                            const FileSnapshot& snapshot);

    /// Whether what is not ours comes out of being written again as it was: some numbers would not.
    [[nodiscard]] bool canBeRewritten() const;

    /// Nothing is lost by putting another value in the place of this one: it is null, or empty.
    [[nodiscard]] static bool holdsNothing(const JSONValue& value);
};

}  // namespace tarvo
