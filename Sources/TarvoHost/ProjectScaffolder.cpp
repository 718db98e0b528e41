#include "TarvoHost/ProjectScaffolder.hpp"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>

#include "Configuration/FennimarkScaffold.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

/// More than any file of this kind has.
constexpr std::size_t maxIgnoreFileBytes = std::size_t{1} << 20;

struct StartingFile {
    std::string_view name;
    std::string_view contents;
};

constexpr std::array directories{FennimarkScaffold::agentsDirName, FennimarkScaffold::skillsDirName,
                                 FennimarkScaffold::memoryDirName, FennimarkScaffold::hooksDirName};

constexpr std::array files{
    StartingFile{".gitignore", FennimarkScaffold::gitignoreTemplate},
    StartingFile{FennimarkScaffold::settingsFileName, "{}\n"},
    StartingFile{FennimarkScaffold::rulesFileName,
                 "# Rules\n\nWhat everyone who works in this project keeps to, people and agents.\n"},
    StartingFile{FennimarkScaffold::dataMapFileName,
                 "# Data map\n\nWhich data this project holds, where it lies, and who may see it.\n"}};

Path inFolder(std::string_view name) {
    return Path(FennimarkScaffold::directoryName) / name;
}

bool hasLine(std::string_view text, std::string_view wanted) {
    while (!text.empty()) {
        const auto end = std::min(text.find('\n'), text.size());
        if (trimmed(text.substr(0, end)) == wanted) return true;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return false;
}

/// Personal settings may hold secrets: a folder that would commit them is worth a word.
bool ignoresPersonalSettings(std::string_view text) {
    return hasLine(text, FennimarkScaffold::localSettingsFileName) || hasLine(text, "*.local.json") ||
           hasLine(text, "*.local.*");
}

}  // namespace

Result<ProjectScaffolder::Survey, std::string> ProjectScaffolder::survey() const {
    Survey survey;
    const auto look = [&](const Path& name, bool isDirectory) -> Result<bool, std::string> {
        const auto kind = root_.kind(name);
        if (!kind) return failure(kind.error().message());
        if (*kind == RootDirectory::Kind::missing) {
            survey.missing.push_back(name.native() + (isDirectory ? "/" : ""));
            return false;
        }
        if (isDirectory && *kind != RootDirectory::Kind::directory)
            return failure((root_.path() / name).native() +
                           " is no directory; move it out of the way first.");
        return true;
    };
    const auto folder = look(FennimarkScaffold::directoryName, true);
    if (!folder) return failure(folder.error());
    survey.exists = *folder;
    for (const auto name : directories) {
        if (auto there = look(inFolder(name), true); !there) return failure(there.error());
    }
    for (const auto& file : files) {
        if (auto there = look(inFolder(file.name), false); !there) return failure(there.error());
    }
    const auto ignoreFile = inFolder(files.front().name);
    if (const auto text = root_.read(ignoreFile, maxIgnoreFileBytes);
        text && !ignoresPersonalSettings(*text)) {
        survey.warnings.push_back(
            ignoreFile.native() + " does not ignore " +
            std::string(FennimarkScaffold::localSettingsFileName) +
            ": personal settings could be committed. Add the line \"*.local.*\" to it.");
    }
    return survey;
}

Result<void, std::string> ProjectScaffolder::create(const Survey& survey) const {
    for (const auto& name : survey.missing) {
        if (name.back() == '/') {
            if (auto made = root_.createDirectories(name.substr(0, name.size() - 1)); !made)
                return failure(made.error().message());
            continue;
        }
        for (const auto& file : files) {
            if (inFolder(file.name) != name) continue;
            // It may have come to be while a person was asked.
            const auto written = root_.write(name, file.contents, 0644, RootDirectory::Sight{});
            if (!written && written.error().code != ESTALE) return failure(written.error().message());
        }
    }
    return {};
}

}  // namespace tarvo
