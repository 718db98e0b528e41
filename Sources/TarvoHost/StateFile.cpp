#include "TarvoHost/StateFile.hpp"

namespace tarvo {

Result<void, std::string> setAside(const std::filesystem::path& path, std::string_view why, Milliseconds now,
                                   HostNotices& notices) {
    auto stamp = iso8601Millis(now);
    std::erase_if(stamp, [](char c) { return c == ':' || c == '-'; });
    const std::filesystem::path aside = path.native() + ".unreadable-" + stamp;
    if (fileExists(aside))
        return failure(aside.native() + " is in the way of setting " + path.native() + " aside");
    if (auto moved = renameFile(path, aside); !moved) return failure(moved.error().message());
    notices.push_back(path.native() + " could not be understood (" + std::string(why) + "); it was kept as " +
                      aside.filename().native());
    return {};
}

std::string messageBelow(const std::filesystem::path& directory, const FileError& error) {
    auto told = error;
    const std::filesystem::path path = error.path;
    if (path.is_absolute()) told.path = path.lexically_relative(directory).native();
    return told.message();
}

}  // namespace tarvo
