#include "TarvoHost/AgentHomes.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <system_error>

#include "Agents/AgentHomeIdentity.hpp"
#include "Platform/Files.hpp"
#include "TarvoHost/StateFile.hpp"
#include "Text/Folding.hpp"
#include "Text/UTF8.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;

/// A directory's name may have 255 bytes, and a suffix needs some of them.
constexpr std::size_t maxNameBytes = 240;

std::uint64_t sizeBelow(const fs::path& directory) {
    std::uint64_t bytes = 0;
    std::error_code failed;
    fs::recursive_directory_iterator at(directory, fs::directory_options::skip_permission_denied, failed);
    for (; !failed && at != fs::recursive_directory_iterator(); at.increment(failed)) {
        struct stat status {};
        if (::lstat(at->path().c_str(), &status) == 0 && S_ISREG(status.st_mode))
            bytes += static_cast<std::uint64_t>(status.st_size);
    }
    return bytes;
}

}  // namespace

std::string_view description(AgentHomeTrouble trouble) {
    switch (trouble) {
        case AgentHomeTrouble::notCanonical:
            return "has a name that is none for a home";
        case AgentHomeTrouble::shared:
            return "is another agent's as well";
        case AgentHomeTrouble::linked:
            return "is a link, which is not followed";
        case AgentHomeTrouble::notADirectory:
            return "is no directory that can be used";
    }
    return "";
}

Result<AgentHomes::Path, AgentHomeTrouble> AgentHomes::home(
    const AgentRosterRecord& agent, const std::vector<AgentRosterRecord>& among) const {
    const auto slug = agent.resolvedHomeSlug();
    // An unpinned agent's slug may have been cut to one that is not its own.
    if (!AgentHomeIdentity::isCanonical(slug)) return failure(AgentHomeTrouble::notCanonical);
    const auto folded = lowerCased(slug);
    const auto users = std::count_if(among.begin(), among.end(), [&](const AgentRosterRecord& other) {
        return lowerCased(other.resolvedHomeSlug()) == folded;
    });
    if (users > 1) return failure(AgentHomeTrouble::shared);
    auto path = root_ / slug;
    switch (kindAt(path)) {
        case fs::file_type::directory:
        case fs::file_type::not_found:
            return path;
        case fs::file_type::symlink:
            return failure(AgentHomeTrouble::linked);
        default:
            return failure(AgentHomeTrouble::notADirectory);
    }
}

Result<std::vector<std::string>, std::string> AgentHomes::names() const {
    const auto entries = listDirectory(root_);
    if (!entries && entries.error().code == ENOENT) return std::vector<std::string>();
    if (!entries) return failure(entries.error().message());
    std::vector<std::string> names;
    for (const auto& entry : *entries) names.push_back(entry.name);
    return names;
}

Result<std::vector<std::string>, std::string> AgentHomes::directories() const {
    auto found = names();
    if (!found) return found;
    std::erase_if(*found,
                  [&](const std::string& name) { return kindAt(root_ / name) != fs::file_type::directory; });
    return found;
}

Result<std::string, std::string> AgentHomes::freeSlug(std::string_view name,
                                                      const std::vector<AgentRosterRecord>& among) const {
    const auto present = names();
    if (!present) return failure("the homes that exist cannot be listed");
    std::set<std::string> taken;
    for (const auto& each : *present) taken.insert(lowerCased(each));
    for (const auto& agent : among) taken.insert(lowerCased(agent.resolvedHomeSlug()));
    // A slug that was cut behind a full stop is not its own; the slug of that is.
    const auto base = AgentHomeIdentity::slug(cutToBytes(name, maxNameBytes));
    return AgentHomeIdentity::uniqueSlug(AgentHomeIdentity::slug(base), taken);
}

Result<void, std::string> AgentHomes::make(const std::string& slug) const {
    const auto told = [&](const FileError& error) {
        return failure(messageBelow(root_.parent_path(), error));
    };
    if (auto made = createDirectories(root_, 0700); !made) return told(made.error());
    const auto path = root_ / slug;
    if (::mkdir(path.c_str(), 0700) != 0) return told({"make", path.native(), errno});
    return {};
}

Result<void, std::string> AgentHomes::remove(const std::string& slug) const {
    if (!AgentHomeIdentity::isCanonical(slug)) return failure(slug + " is no home's name");
    const auto path = root_ / slug;
    const auto kind = kindAt(path);
    if (kind == fs::file_type::not_found) return {};
    if (kind != fs::file_type::directory) return failure(path.native() + " is no directory");
    // Walks by open directories and follows no link, should one be put there meanwhile.
    std::error_code failed;
    fs::remove_all(path, failed);
    if (failed) return failure("cannot remove " + path.native() + ": " + failed.message());
    return {};
}

AgentStorageUsage AgentHomes::usage(const std::string& slug) const {
    AgentStorageUsage usage;
    const auto home = root_ / slug;
    const auto entries =
        kindAt(home) == fs::file_type::directory ? listDirectory(home) : std::vector<DirectoryEntry>();
    if (!entries) return usage;
    for (const auto& entry : *entries) {
        const auto path = home / entry.name;
        if (entry.kind == FileKind::directory) {
            auto& part = entry.name == memoryFolder     ? usage.memoryBytes
                         : entry.name == importedFolder ? usage.importedBytes
                         : entry.name == filesFolder    ? usage.filesBytes
                                                        : usage.otherBytes;
            part += sizeBelow(path);
        } else if (struct stat status{}; ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            usage.otherBytes += static_cast<std::uint64_t>(status.st_size);
        }
    }
    return usage;
}

}  // namespace tarvo
