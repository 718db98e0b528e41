#include "Platform/RootDirectory.hpp"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <system_error>
#include <utility>
#include <vector>

#include "Platform/RegularFile.hpp"
#include "Platform/TemporaryEntry.hpp"

namespace tarvo {
namespace {

using Path = std::filesystem::path;
using Kind = RootDirectory::Kind;
using Sight = RootDirectory::Sight;

constexpr int directoryFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

/// Calls `each` with the components of a path in order, until one is refused by giving false.
template <class Each>
bool forEachComponent(std::string_view path, Each each) {
    while (!path.empty()) {
        const auto end = std::min(path.find('/'), path.size());
        if (!each(path.substr(0, end))) return false;
        path.remove_prefix(std::min(end + 1, path.size()));
    }
    return true;
}

/// The path without empty components, "." and "..", the directory itself as an empty text; or why it cannot
/// be one beneath it.
Result<std::string, int> insideOf(const Path& path) {
    const std::string& text = path.native();
    if (text.find('\0') != std::string::npos) return failure(EINVAL);
    if (text.starts_with('/')) return failure(EXDEV);
    std::string inside;
    inside.reserve(text.size());
    const bool isBeneath = forEachComponent(text, [&](std::string_view component) {
        if (component.empty() || component == ".") return true;
        if (component == "..") {
            if (inside.empty()) return false;
            inside.erase(inside.rfind('/') == std::string::npos ? 0 : inside.rfind('/'));
            return true;
        }
        if (!inside.empty()) inside += '/';
        inside += component;
        return true;
    });
    if (!isBeneath) return failure(EXDEV);
    return inside;
}

Result<FileDescriptor, int> openedOrError(int descriptor) {
    if (descriptor < 0) return failure(errno);
    return FileDescriptor(descriptor);
}

Result<FileDescriptor, int> openByKernel(int directory, const char* path, int flags) {
    open_how how{};
    how.flags = static_cast<decltype(how.flags)>(flags);
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
    // The kernel gives up with EAGAIN when the tree is being moved about; it may be moved about for ever.
    constexpr int tries = 100;
    long descriptor = -1;
    for (int i = 0; i < tries; ++i) {
        descriptor = ::syscall(SYS_openat2, directory, path, &how, sizeof how);
        if (descriptor >= 0 || (errno != EAGAIN && errno != EINTR)) break;
    }
    return openedOrError(static_cast<int>(descriptor));
}

/// One directory further down, not through a link.
Result<FileDescriptor, int> stepInto(int directory, const std::string& name) {
    auto next = openedOrError(::openat(directory, name.c_str(), directoryFlags | O_NOFOLLOW));
    struct stat status {};
    if (!next && next.error() == ENOTDIR &&
        ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(status.st_mode))
        return failure(ELOOP);
    return next;
}

/// The directory that the components lead to, which each is opened in the one before: what another process
/// puts in the place of one that was passed does not matter any more.
Result<FileDescriptor, int> walkInto(int directory, const std::string& inside) {
    auto reached = openedOrError(::openat(directory, ".", directoryFlags));
    forEachComponent(inside, [&](std::string_view component) {
        if (reached) reached = stepInto(reached->number(), std::string(component));
        return reached.has_value();
    });
    return reached;
}

std::int64_t nanoseconds(const timespec& time) {
    return std::int64_t{time.tv_sec} * 1'000'000'000 + time.tv_nsec;
}

Sight sightOf(const struct stat& status) {
    Sight sight;
    sight.kind = S_ISREG(status.st_mode)   ? Kind::file
                 : S_ISDIR(status.st_mode) ? Kind::directory
                 : S_ISLNK(status.st_mode) ? Kind::link
                                           : Kind::other;
    sight.device = std::uint64_t{status.st_dev};
    sight.inode = std::uint64_t{status.st_ino};
    sight.size = static_cast<std::uint64_t>(status.st_size);
    sight.modified = nanoseconds(status.st_mtim);
    sight.changed = nanoseconds(status.st_ctim);
    return sight;
}

bool isMissing(int code) {
    return code == ENOENT || code == ENOTDIR;
}

}  // namespace

/// A name in a directory that is held open.
struct RootDirectory::Place {
    FileDescriptor directory;
    std::string name;

    /// What is there now; nothing when nothing is.
    [[nodiscard]] Result<std::optional<struct stat>, int> status() const {
        struct stat status {};
        if (::fstatat(directory.number(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) return status;
        if (errno == ENOENT) return std::nullopt;
        return failure(errno);
    }

    [[nodiscard]] int take(TemporaryEntry& entry, const std::optional<Sight>& onlyIf) const {
        if (!onlyIf) return entry.renameTo(name);
        if (onlyIf->kind == Kind::missing) {
            const int code = entry.renameToFree(name);
            return code == EEXIST ? ESTALE : code;
        }
        const auto now = status();
        if (!now) return now.error();
        if (!*now || sightOf(**now) != *onlyIf) return ESTALE;
        return entry.renameTo(name);
    }
};

RootDirectory::RootDirectory(Path path, FileDescriptor descriptor, Resolution resolution)
    : path_(std::move(path)), descriptor_(std::move(descriptor)), resolution_(resolution) {}

RootDirectory::File::File(std::string path, FileDescriptor descriptor, const Sight& sight)
    : path_(std::move(path)), descriptor_(std::move(descriptor)), sight_(sight) {}

tl::unexpected<FileError> RootDirectory::fail(const char* action, const Path& name, int code) const {
    return failure(FileError{action, (path_ / name).native(), code});
}

Result<RootDirectory, FileError> RootDirectory::open(const Path& path) {
    const auto refused = [&](int code) { return failure(FileError{"open", path.native(), code}); };
    if (path.native().find('\0') != std::string::npos) return refused(EINVAL);
    auto descriptor = openedOrError(::open(path.c_str(), directoryFlags));
    if (!descriptor) return refused(descriptor.error());
    std::error_code unknown;
    auto absolute = std::filesystem::absolute(path, unknown).lexically_normal();
    if (unknown) return refused(unknown.value());
    if (!absolute.has_filename() && absolute.has_relative_path()) absolute = absolute.parent_path();
    // An old kernel has no such call, and a sandbox may forbid it with an error of its own choice; nothing
    // else can keep a directory that is open from being opened.
    const auto probe = openByKernel(descriptor->number(), ".", directoryFlags);
    const auto resolution = probe ? Resolution::kernel : Resolution::walk;
    return RootDirectory(std::move(absolute), *std::move(descriptor), resolution);
}

std::optional<Path> RootDirectory::relative(const Path& absolute) const {
    if (!absolute.is_absolute()) return std::nullopt;
    std::string_view root = path_.native();
    if (root.ends_with('/')) root.remove_suffix(1);
    const auto below = [&](std::string_view text) -> std::optional<Path> {
        if (!text.starts_with(root)) return std::nullopt;
        text.remove_prefix(root.size());
        if (!text.empty() && text.front() != '/') return std::nullopt;
        auto inside = insideOf(Path(text.substr(std::min(text.find_first_not_of('/'), text.size()))));
        if (!inside) return std::nullopt;
        return Path(inside->empty() ? std::string(".") : *std::move(inside));
    };
    if (auto found = below(absolute.native())) return found;
    return below(absolute.lexically_normal().native());
}

Result<FileDescriptor, int> RootDirectory::openEntry(const std::string& inside, int flags) const {
    flags |= O_NOFOLLOW | O_CLOEXEC;
    const char* path = inside.empty() ? "." : inside.c_str();
    if (resolution_ == Resolution::kernel) return openByKernel(descriptor_.number(), path, flags);
    const auto slash = inside.rfind('/');
    if (slash == std::string::npos) return openedOrError(::openat(descriptor_.number(), path, flags));
    const auto parent = walkInto(descriptor_.number(), inside.substr(0, slash));
    if (!parent) return failure(parent.error());
    return openedOrError(::openat(parent->number(), path + slash + 1, flags));
}

Result<FileDescriptor, int> RootDirectory::openDirectory(const std::string& inside) const {
    if (resolution_ == Resolution::walk) return walkInto(descriptor_.number(), inside);
    return openByKernel(descriptor_.number(), inside.empty() ? "." : inside.c_str(), directoryFlags);
}

Result<RootDirectory::Place, int> RootDirectory::placeOf(const Path& name) const {
    const auto inside = insideOf(name);
    if (!inside) return failure(inside.error());
    if (inside->empty()) return failure(EISDIR);
    const auto slash = inside->rfind('/');
    const bool isDirectlyInside = slash == std::string::npos;
    auto directory = openDirectory(isDirectlyInside ? std::string() : inside->substr(0, slash));
    if (!directory) return failure(directory.error());
    return Place{*std::move(directory), isDirectlyInside ? *inside : inside->substr(slash + 1)};
}

Result<Kind, FileError> RootDirectory::kind(const Path& name) const {
    return look(name).map([](const Sight& sight) { return sight.kind; });
}

Result<Sight, FileError> RootDirectory::look(const Path& name) const {
    const auto inside = insideOf(name);
    if (!inside) return fail("look at", name, inside.error());
    const auto entry = openEntry(*inside, O_PATH);
    if (!entry && isMissing(entry.error())) return Sight{};
    struct stat status {};
    if (!entry) return fail("look at", name, entry.error());
    if (::fstat(entry->number(), &status) != 0) return fail("look at", name, errno);
    return sightOf(status);
}

Result<std::string, FileError> RootDirectory::File::read(std::size_t maxBytes) const {
    auto bytes = readToEnd(descriptor_, static_cast<std::size_t>(sight_.size), maxBytes);
    if (!bytes) return failure(FileError{"read", path_, bytes.error()});
    return *std::move(bytes);
}

Result<RootDirectory::File, FileError> RootDirectory::openFile(const Path& name) const {
    const auto inside = insideOf(name);
    if (!inside) return fail("open", name, inside.error());
    // A FIFO is opened before it is known to be one: that blocks nobody, and lets go at most one who waits to
    // write into it. A device whose opening has effects takes more rights than a project's tree gives.
    auto file = openEntry(*inside, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!file) return fail("open", name, file.error() == ENXIO ? ENOTSUP : file.error());
    struct stat status {};
    if (::fstat(file->number(), &status) != 0) return fail("open", name, errno);
    if (const int code = refusalOf(status); code != 0) return fail("read", name, code);
    return File(path_.native() + '/' + *inside, *std::move(file), sightOf(status));
}

Result<Path, int> RootDirectory::resolvedWithin(const Path& name) const {
    std::error_code failed;
    const auto root = std::filesystem::canonical(path_, failed);
    const auto target = failed ? Path() : std::filesystem::canonical(root / name, failed);
    if (failed) return failure(failed.value());
    const auto [rootEnd, rest] = std::mismatch(root.begin(), root.end(), target.begin(), target.end());
    if (rootEnd != root.end()) return failure(EXDEV);
    Path within;
    for (auto component = rest; component != target.end(); ++component) within /= *component;
    return within;
}

Result<RootDirectory::File, FileError> RootDirectory::openFileWithin(const Path& name) const {
    auto file = openFile(name);
    if (file || file.error().code != ELOOP) return file;
    const auto within = resolvedWithin(name);
    // A link that is put in the way meanwhile is refused.
    return within ? openFile(*within) : fail("open", name, within.error());
}

bool RootDirectory::directoryExistsWithin(const Path& name) const {
    const auto within = resolvedWithin(name);
    const auto found = within ? kind(*within) : Kind::missing;
    return found && *found == Kind::directory;
}

Result<std::string, FileError> RootDirectory::read(const Path& name, std::size_t maxBytes) const {
    return openFile(name).and_then([&](const File& file) { return file.read(maxBytes); });
}

Result<Path, FileError> RootDirectory::readLink(const Path& name) const {
    const auto inside = insideOf(name);
    if (!inside) return fail("read link", name, inside.error());
    const auto entry = openEntry(*inside, O_PATH);
    if (!entry) return fail("read link", name, entry.error());
    std::string target(PATH_MAX, '\0');
    const auto length = ::readlinkat(entry->number(), "", target.data(), target.size());
    // What is no link is told by ENOENT here, since it is asked for without a name.
    if (length < 0) return fail("read link", name, errno == ENOENT ? EINVAL : errno);
    target.resize(static_cast<std::size_t>(length));
    return Path(std::move(target));
}

Result<bool, int> RootDirectory::makeDirectories(const std::string& inside, mode_t mode) const {
    auto reached = openDirectory(inside);
    if (reached) return false;
    if (reached.error() != ENOENT) return failure(reached.error());
    reached = openDirectory({});
    forEachComponent(inside, [&](std::string_view component) {
        if (!reached) return false;
        const std::string name(component);
        auto next = stepInto(reached->number(), name);
        if (!next && next.error() == ENOENT) {
            if (::mkdirat(reached->number(), name.c_str(), mode) != 0 && errno != EEXIST)
                next = failure(errno);
            else
                next = stepInto(reached->number(), name);
        }
        reached = std::move(next);
        return true;
    });
    if (!reached) return failure(reached.error());
    return true;
}

Result<bool, FileError> RootDirectory::createDirectories(const Path& name, mode_t mode) const {
    const auto made =
        insideOf(name).and_then([&](const std::string& inside) { return makeDirectories(inside, mode); });
    if (!made) return fail("create directory", name, made.error());
    return *made;
}

Result<void, FileError> RootDirectory::write(const Path& name, std::string_view bytes, mode_t mode,
                                             const std::optional<Sight>& onlyIf) const {
    const auto place = placeOf(name);
    if (!place) return fail("create", name, place.error());
    const auto replaced = place->status();
    if (!replaced) return fail("replace", name, replaced.error());
    if (*replaced && S_ISDIR((*replaced)->st_mode)) return fail("replace", name, EISDIR);
    const bool handsOn = *replaced && S_ISREG((*replaced)->st_mode);
    if (handsOn) mode = (*replaced)->st_mode & 0777U;

    TemporaryEntry temporary(place->directory.number(), {});
    int code = temporary.createFile(mode);
    if (code == 0 && handsOn) code = temporary.setMode(mode);
    if (code != 0) return fail("create", name, code);
    if (code = temporary.fill(bytes); code != 0) return fail("write", name, code);
    if (code = place->take(temporary, onlyIf); code != 0) return fail("replace", name, code);
    return {};
}

Result<void, FileError> RootDirectory::link(const Path& name, const Path& target,
                                            const std::optional<Sight>& onlyIf) const {
    if (target.native().find('\0') != std::string::npos) return fail("link", name, EINVAL);
    const auto place = placeOf(name);
    if (!place) return fail("link", name, place.error());
    TemporaryEntry temporary(place->directory.number(), {});
    int code = temporary.createLink(target);
    if (code == 0) code = place->take(temporary, onlyIf);
    if (code != 0) return fail("link", name, code);
    return {};
}

Result<void, FileError> RootDirectory::checkWritable(const Path& name) const {
    auto inside = insideOf(name);
    if (!inside) return fail("write", name, inside.error());
    while (true) {
        const auto slash = inside->rfind('/');
        inside->resize(slash == std::string::npos ? 0 : slash);
        const auto directory = openDirectory(*inside);
        if (!directory && directory.error() == ENOENT && !inside->empty()) continue;
        if (!directory) return fail("write", name, directory.error());
        if (::faccessat(directory->number(), ".", W_OK | X_OK, AT_EACCESS) == 0) return {};
        return fail("write", name, errno);
    }
}

Result<void, FileError> RootDirectory::remove(const Path& name, const std::optional<Sight>& onlyIf) const {
    const auto place = placeOf(name);
    if (!place) return fail("remove", name, place.error());
    if (onlyIf) {
        const auto now = place->status();
        if (!now) return fail("remove", name, now.error());
        if (!*now || sightOf(**now) != *onlyIf) return fail("remove", name, ESTALE);
    }
    if (::unlinkat(place->directory.number(), place->name.c_str(), 0) != 0)
        return fail("remove", name, errno);
    return {};
}

Result<void, FileError> RootDirectory::removeEmptyDirectory(const Path& name) const {
    const auto place = placeOf(name);
    if (!place) return fail("remove", name, place.error());
    if (::unlinkat(place->directory.number(), place->name.c_str(), AT_REMOVEDIR) != 0)
        return fail("remove", name, errno);
    return {};
}

}  // namespace tarvo
