#include "Providers/LiveFileSnapshot.hpp"

#include <system_error>
#include <utility>

#include "Configuration/LiveFennimarkFileSystem.hpp"
#include "Platform/Files.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

std::optional<std::string> textOf(Result<std::string, FileError> bytes) {
    if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
    return *std::move(bytes);
}

}  // namespace

LiveFileSnapshot::Picture LiveFileSnapshot::take(const std::filesystem::path& at) {
    constexpr auto limit = LiveFennimarkFileSystem::maxFileBytes;
    using Type = std::filesystem::file_type;
    if (at.native().find('\0') != std::string::npos) return {};
    std::error_code failed;
    const auto type = std::filesystem::symlink_status(at, failed).type();
    switch (type) {
        case Type::none:
        case Type::not_found:
            return {};
        // What was just seen to be a regular file needs no second look before it is opened.
        case Type::regular:
            return {true, false, false, textOf(tarvo::readOwnFile(at, limit))};
        case Type::symlink:
            return {true, true, tarvo::directoryExists(at), textOf(tarvo::readFile(at, limit))};
        default:
            return {true, false, type == Type::directory, std::nullopt};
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

std::optional<std::string> LiveFileSnapshot::readFile(const std::filesystem::path& at) const {
    return picture(at).text;
}

}  // namespace tarvo
