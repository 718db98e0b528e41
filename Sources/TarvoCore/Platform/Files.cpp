#include "Platform/Files.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <system_error>
#include <utility>

#include "Platform/FileDescriptor.hpp"
#include "Platform/RegularFile.hpp"
#include "Platform/TemporaryEntry.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

bool holdsNul(const Path& path) {
    return path.native().find('\0') != std::string::npos;
}

std::optional<struct stat> statusOf(const Path& path) {
    struct stat status {};
    if (holdsNul(path) || ::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

FileKind kindOf(int directory, const dirent& entry) {
    switch (entry.d_type) {
        case DT_REG:
            return FileKind::file;
        case DT_DIR:
            return FileKind::directory;
        case DT_UNKNOWN: {
            struct stat status {};
            if (::fstatat(directory, entry.d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) return FileKind::other;
            if (S_ISREG(status.st_mode)) return FileKind::file;
            return S_ISDIR(status.st_mode) ? FileKind::directory : FileKind::other;
        }
        default:
            return FileKind::other;
    }
}

int makeDirectories(const Path& path, mode_t mode) {
    if (::mkdir(path.c_str(), mode) == 0) return 0;
    int code = errno;
    const auto parent = path.parent_path();
    if (code == ENOENT && !parent.empty() && parent != path) {
        code = makeDirectories(parent, mode);
        if (code != 0) return code;
        code = ::mkdir(path.c_str(), mode) == 0 ? 0 : errno;
    }
    if (code == EEXIST) return directoryExists(path) ? 0 : ENOTDIR;
    return code;
}

}  // namespace

std::string FileError::message() const {
    return "cannot " + action + ' ' + path + ": " + std::generic_category().message(code);
}

std::filesystem::file_type kindAt(const Path& path) {
    std::error_code failed;
    return std::filesystem::symlink_status(path, failed).type();
}

Result<std::string, FileError> readFile(const Path& path, std::size_t maxBytes) {
    if (holdsNul(path)) return fileFailure("open", path, EINVAL);
    // Looked at before it is opened as well: the mere opening of a device or a FIFO can have effects.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return fileFailure("open", path, errno);
    if (const int code = refusalOf(status); code != 0) return fileFailure("read", path, code);
    return readOwnFile(path, maxBytes);
}

Result<std::string, FileError> readOwnFile(const Path& path, std::size_t maxBytes) {
    if (holdsNul(path)) return fileFailure("open", path, EINVAL);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.number(), &status) != 0) return fileFailure("open", path, errno);
    if (const int code = refusalOf(status); code != 0) return fileFailure("read", path, code);

    auto bytes = readToEnd(file, static_cast<std::size_t>(status.st_size), maxBytes);
    if (!bytes) return fileFailure("read", path, bytes.error());
    return *std::move(bytes);
}

Result<void, FileError> writeFileAtomically(const Path& path, std::string_view bytes, mode_t mode) {
    if (holdsNul(path)) return fileFailure("write", path, EINVAL);
    TemporaryEntry temporary(AT_FDCWD, path.parent_path());
    if (const int code = temporary.createFile(mode); code != 0) return fileFailure("create", path, code);
    if (const int code = temporary.fill(bytes); code != 0) return fileFailure("write", path, code);
    if (const int code = temporary.renameTo(path); code != 0) return fileFailure("replace", path, code);
    return {};
}

Result<void, FileError> createDirectories(const Path& path, mode_t mode) {
    const int code = holdsNul(path) ? EINVAL : makeDirectories(path, mode);
    if (code != 0) return fileFailure("create directory", path, code);
    return {};
}

Result<std::vector<DirectoryEntry>, FileError> listDirectory(const Path& path) {
    if (holdsNul(path)) return fileFailure("open", path, EINVAL);
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen()) return fileFailure("open", path, errno);
    const auto closeStream = [](DIR* stream) { ::closedir(stream); };
    const std::unique_ptr<DIR, decltype(closeStream)> stream(::fdopendir(descriptor.number()), closeStream);
    if (!stream) return fileFailure("open", path, errno);
    const int directory = descriptor.release();

    std::vector<DirectoryEntry> entries;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) return fileFailure("list", path, errno);
            break;
        }
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        entries.push_back({std::string(name), kindOf(directory, *entry)});
    }
    std::sort(entries.begin(), entries.end(),
              [](const DirectoryEntry& a, const DirectoryEntry& b) { return a.name < b.name; });
    return entries;
}

Result<void, FileError> removeFile(const Path& path) {
    if (holdsNul(path)) return fileFailure("remove", path, EINVAL);
    if (::unlink(path.c_str()) != 0) return fileFailure("remove", path, errno);
    return {};
}

void removeUnfinishedWrites(const Path& directory) {
    const auto entries = listDirectory(directory);
    if (!entries) return;
    for (const auto& entry : *entries) {
        if (entry.kind != FileKind::directory && TemporaryEntry::isOwnName(entry.name))
            (void)removeFile(directory / entry.name);
    }
}

Result<void, FileError> renameFile(const Path& from, const Path& to) {
    if (holdsNul(from)) return fileFailure("rename", from, EINVAL);
    if (holdsNul(to)) return fileFailure("rename", to, EINVAL);
    if (::rename(from.c_str(), to.c_str()) != 0) return fileFailure("rename", from, errno);
    return {};
}

bool fileExists(const Path& path) {
    const auto status = statusOf(path);
    return status && S_ISREG(status->st_mode);
}

bool directoryExists(const Path& path) {
    const auto status = statusOf(path);
    return status && S_ISDIR(status->st_mode);
}

}  // namespace tarvo
