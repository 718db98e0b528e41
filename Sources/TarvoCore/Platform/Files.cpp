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

#include "Platform/FileDescriptor.hpp"
#include "Platform/Random.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;

auto fail(const char* action, const Path& path, int code) {
    return failure(FileError{action, path.native(), code});
}

bool holdsNul(const Path& path) {
    return path.native().find('\0') != std::string::npos;
}

std::optional<struct stat> statusOf(const Path& path) {
    struct stat status {};
    if (holdsNul(path) || ::stat(path.c_str(), &status) != 0) return std::nullopt;
    return status;
}

/// Zero for a regular file, else the error that tells why it cannot be read as one.
int refusalOf(const struct stat& status) {
    if (S_ISREG(status.st_mode)) return 0;
    return S_ISDIR(status.st_mode) ? EISDIR : ENOTSUP;
}

int writeAll(const FileDescriptor& file, std::string_view bytes) {
    while (!bytes.empty()) {
        const auto written = ::write(file.number(), bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return 0;
}

/// A file under a name of its own that goes away again unless it was renamed.
class TemporaryFile {
  public:
    explicit TemporaryFile(const Path& directory)
        : path_(directory / (".tarvo-" + secureRandomHex(8) + ".tmp")) {}
    ~TemporaryFile() {
        if (created_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    int create(mode_t mode) {
        file_ = FileDescriptor(::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
        if (!file_.isOpen()) return errno;
        created_ = true;
        // An odd umask may have taken rights from the owner as well.
        const bool forOwnerAlone = (mode & 077) == 0;
        return forOwnerAlone && ::fchmod(file_.number(), mode) != 0 ? errno : 0;
    }

    int fill(std::string_view bytes) {
        const int code = writeAll(file_, bytes);
        const int closeCode = file_.close();
        return code != 0 ? code : closeCode;
    }

    int renameTo(const Path& target) {
        if (::rename(path_.c_str(), target.c_str()) != 0) return errno;
        created_ = false;
        return 0;
    }

  private:
    Path path_;
    FileDescriptor file_;
    bool created_ = false;
};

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

Result<std::string, FileError> readFile(const Path& path, std::size_t maxBytes) {
    if (holdsNul(path)) return fail("open", path, EINVAL);
    // Looked at before it is opened as well: the mere opening of a device or a FIFO can have effects.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return fail("open", path, errno);
    if (const int code = refusalOf(status); code != 0) return fail("read", path, code);
    return readOwnFile(path, maxBytes);
}

Result<std::string, FileError> readOwnFile(const Path& path, std::size_t maxBytes) {
    if (holdsNul(path)) return fail("open", path, EINVAL);
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.number(), &status) != 0) return fail("open", path, errno);
    if (const int code = refusalOf(status); code != 0) return fail("read", path, code);

    const auto expected = static_cast<std::size_t>(status.st_size);
    if (expected > maxBytes) return fail("read", path, EFBIG);
    // The size is only a hint: it is zero for files that the kernel makes up, and a file may grow meanwhile.
    constexpr std::size_t smallestStep = 4096;
    std::string bytes;
    std::size_t length = 0;
    bytes.resize(expected == 0 ? smallestStep : expected + 1);
    while (true) {
        if (length == bytes.size()) bytes.resize(length + std::max(length, smallestStep));
        const auto count = ::read(file.number(), bytes.data() + length, bytes.size() - length);
        if (count < 0) {
            if (errno == EINTR) continue;
            return fail("read", path, errno);
        }
        length += static_cast<std::size_t>(count);
        if (length > maxBytes) return fail("read", path, EFBIG);
        // A file that told its size and gives no more than that has ended.
        if (count == 0 || (length == expected && length < bytes.size())) break;
    }
    bytes.resize(length);
    return bytes;
}

Result<void, FileError> writeFileAtomically(const Path& path, std::string_view bytes, mode_t mode) {
    if (holdsNul(path)) return fail("write", path, EINVAL);
    TemporaryFile temporary(path.parent_path());
    if (const int code = temporary.create(mode); code != 0) return fail("create", path, code);
    if (const int code = temporary.fill(bytes); code != 0) return fail("write", path, code);
    if (const int code = temporary.renameTo(path); code != 0) return fail("replace", path, code);
    return {};
}

Result<void, FileError> createDirectories(const Path& path, mode_t mode) {
    const int code = holdsNul(path) ? EINVAL : makeDirectories(path, mode);
    if (code != 0) return fail("create directory", path, code);
    return {};
}

Result<std::vector<DirectoryEntry>, FileError> listDirectory(const Path& path) {
    if (holdsNul(path)) return fail("open", path, EINVAL);
    FileDescriptor descriptor(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.isOpen()) return fail("open", path, errno);
    const auto closeStream = [](DIR* stream) { ::closedir(stream); };
    const std::unique_ptr<DIR, decltype(closeStream)> stream(::fdopendir(descriptor.number()), closeStream);
    if (!stream) return fail("open", path, errno);
    const int directory = descriptor.release();

    std::vector<DirectoryEntry> entries;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(stream.get());
        if (entry == nullptr) {
            if (errno != 0) return fail("list", path, errno);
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
    if (holdsNul(path)) return fail("remove", path, EINVAL);
    if (::unlink(path.c_str()) != 0) return fail("remove", path, errno);
    return {};
}

Result<void, FileError> renameFile(const Path& from, const Path& to) {
    if (holdsNul(from)) return fail("rename", from, EINVAL);
    if (holdsNul(to)) return fail("rename", to, EINVAL);
    if (::rename(from.c_str(), to.c_str()) != 0) return fail("rename", from, errno);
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
