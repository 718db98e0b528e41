#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "JSON/JSONCodec.hpp"
#include "Platform/Files.hpp"
#include "Platform/Result.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {

/// A small file of a workspace that names the version of its form. A `Record` brings `currentVersion`,
/// `maxBytes` and a member `version`.
namespace CanvasStateFile {

struct Absent {
    bool operator==(const Absent&) const = default;
};
/// No record in a form that is known. A link is not followed and counts as this.
struct Unreadable {
    std::string path;
    bool operator==(const Unreadable&) const = default;
};
struct FutureSchema {
    std::int64_t found = 0;
    std::int64_t supported = 0;
    std::string path;
    bool operator==(const FutureSchema&) const = default;
};

struct VersionOnly {
    std::int64_t version = 0;
};

template <class Record>
using Load = std::variant<Record, Absent, Unreadable, FutureSchema>;

/// What a text is that stands in the file at `path`.
template <class Record>
[[nodiscard]] Load<Record> understood(std::string_view text, const std::filesystem::path& path) {
    text = withoutByteOrderMark(text);
    const auto version = decodeJSON<VersionOnly>(text);
    if (!version || version->version < 1) return Unreadable{path.native()};
    // What a later version means by its other members is not known.
    if (version->version > Record::currentVersion)
        return FutureSchema{version->version, Record::currentVersion, path.native()};
    auto record = decodeJSON<Record>(text);
    if (!record) return Unreadable{path.native()};
    return *std::move(record);
}

template <class Record>
[[nodiscard]] Load<Record> read(const std::filesystem::path& path) {
    const auto kind = kindAt(path);
    if (kind == std::filesystem::file_type::not_found) return Absent{};
    if (kind != std::filesystem::file_type::regular) return Unreadable{path.native()};
    const auto text = readFile(path, Record::maxBytes);
    if (!text) return Unreadable{path.native()};
    return understood<Record>(*text, path);
}

/// Replaces the file as a whole. One that could not be read again for its size is not written: EFBIG.
template <class Record>
[[nodiscard]] Result<void, FileError> write(const std::filesystem::path& path, const Record& record) {
    const auto text = encodeJSON(record, storedJSON) + "\n";
    if (text.size() > Record::maxBytes) return failure(FileError{"write", path.native(), EFBIG});
    return createDirectories(path.parent_path()).and_then([&] { return writeFileAtomically(path, text); });
}

}  // namespace CanvasStateFile

template <>
inline constexpr auto wire<CanvasStateFile::VersionOnly> =
    record(required("version", &CanvasStateFile::VersionOnly::version));

}  // namespace tarvo
