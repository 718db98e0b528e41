#include "Providers/LiveFileSnapshot.hpp"

#include <cerrno>
#include <system_error>
#include <utility>

#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Platform/Files.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

std::optional<std::string> textOf(const Result<RootDirectory::File, FileError>& file) {
    if (!file) return std::nullopt;
    auto bytes = file->read(LiveFennimarkFileSystem::maxFileBytes);
    return bytes ? validUTF8(*std::move(bytes)) : std::nullopt;
}

}  // namespace

std::optional<std::string> LiveFileSnapshot::textWithin(const std::filesystem::path& at) const {
    const auto name = root_.relative(at);
    return name ? textOf(root_.openFileWithin(*name)) : std::nullopt;
}

LiveFileSnapshot::Picture LiveFileSnapshot::take(const std::filesystem::path& at) const {
    if (at.native().find('\0') != std::string::npos) return {};
    // A regular file, the common case, needs no second look.
    if (const auto name = root_.relative(at)) {
        const auto file = root_.openFile(*name);
        if (file) return {true, false, false, textOf(file)};
        if (file.error().code == ENOENT) return {};
    }
    using Type = std::filesystem::file_type;
    std::error_code failed;
    switch (const auto type = std::filesystem::symlink_status(at, failed).type()) {
        case Type::none:
        case Type::not_found:
            return {};
        case Type::symlink:
            return {true, true, tarvo::directoryExists(at), textWithin(at)};
        default:
            return {true, false, type == Type::directory, textWithin(at)};
    }
}

const LiveFileSnapshot::Picture& LiveFileSnapshot::picture(const std::filesystem::path& at) const {
    const auto [place, isNew] = pictures_.try_emplace(at.native());
    if (isNew) place->second = take(at);
    return place->second;
}

bool LiveFileSnapshot::fileExists(const std::filesystem::path& at) const {
    return picture(at).exists;
}

bool LiveFileSnapshot::directoryExists(const std::filesystem::path& at) const {
    return picture(at).isDirectory;
}

bool LiveFileSnapshot::isSymlink(const std::filesystem::path& at) const {
    return picture(at).isLink;
}

std::optional<std::string_view> LiveFileSnapshot::readFile(const std::filesystem::path& at) const {
    return picture(at).text;
}

}  // namespace tarvo
