#pragma once

#include <filesystem>
#include <string_view>

#include "Platform/Files.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// A copy of a file that is about to be written over although nothing else holds what is in it. It lies
/// beside the file under a number; no program reads it again, replaces it or removes it.
struct CanvasKeptCopy {
    std::filesystem::path path;
    /// False when an earlier copy held these bytes already.
    bool isNew = true;

    /// Numbers go up to this.
    static constexpr int maxNumber = 9'999;

    /// Keeps the bytes as `<token><infix><number>.json`, under the first number that is free; the infix is
    /// one of `CanvasStoreLayout`.
    [[nodiscard]] static Result<CanvasKeptCopy, FileError> keep(const std::filesystem::path& directory,
                                                                std::string_view token,
                                                                std::string_view infix,
                                                                std::string_view bytes);
};

}  // namespace tarvo
