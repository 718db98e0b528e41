#include "TarvoHost/AgentHomeFiles.hpp"

#include "Platform/Files.hpp"
#include "Platform/RootDirectory.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

Result<void, std::string> AgentHomeFiles::write(const std::filesystem::path& home, Place place,
                                                std::string_view text) {
    const auto told = [&](const FileError& error) {
        return failure(messageBelow(home.parent_path().parent_path(), error));
    };
    if (auto made = createDirectories(home.parent_path(), 0700); !made) return told(made.error());
    const auto homes = RootDirectory::open(home.parent_path());
    if (!homes) return told(homes.error());
    const auto inside = place(home.filename());
    if (auto made = homes->createDirectories(inside.parent_path(), 0700); !made) return told(made.error());
    // A file that is replaced hands its permissions on, and an agent may have opened them.
    if (auto removed = homes->remove(inside); !removed && removed.error().code != ENOENT)
        return told(removed.error());
    auto written = homes->write(inside, text, 0600);
    if (!written) return told(written.error());
    return {};
}

std::optional<std::string> AgentHomeFiles::read(const std::filesystem::path& home, Place place,
                                                std::size_t maxBytes) {
    const auto homes = RootDirectory::open(home.parent_path());
    if (!homes) return std::nullopt;
    auto text = homes->read(place(home.filename()), maxBytes);
    return text ? std::optional(*std::move(text)) : std::nullopt;
}

}  // namespace tarvo
