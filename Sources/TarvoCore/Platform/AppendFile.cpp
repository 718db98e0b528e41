#include "Platform/AppendFile.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace tarvo {
namespace {

/// Takes back what a partial write left, unless someone else has appended behind it.
void cutOff(const FileDescriptor& file, off_t written) {
    const off_t end = ::lseek(file.number(), 0, SEEK_CUR);
    struct stat status {};
    if (end < written || ::fstat(file.number(), &status) != 0 || status.st_size != end) return;
    // Should this fail too, the torn tail is what readers of such files are ready for.
    [[maybe_unused]] const int ignored = ::ftruncate(file.number(), end - written);
}

}  // namespace

AppendFile::AppendFile(std::filesystem::path path, FileDescriptor file)
    : path_(std::move(path)), file_(std::move(file)) {}

Result<AppendFile, FileError> AppendFile::open(const std::filesystem::path& path, mode_t mode) {
    if (path.native().find('\0') != std::string::npos) return fileFailure("open", path, EINVAL);
    // Without O_NONBLOCK a FIFO in the file's place would hang the caller until someone reads it.
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    FileDescriptor file(::open(path.c_str(), flags, mode));
    struct stat status {};
    if (!file.isOpen() || ::fstat(file.number(), &status) != 0) return fileFailure("open", path, errno);
    if (!S_ISREG(status.st_mode)) return fileFailure("open", path, ENOTSUP);
    return AppendFile(path, std::move(file));
}

Result<void, FileError> AppendFile::append(std::string_view bytes) {
    ssize_t written = 0;
    do {
        written = ::write(file_.number(), bytes.data(), bytes.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) return fileFailure("append to", path_, errno);
    if (static_cast<std::size_t>(written) < bytes.size()) {
        cutOff(file_, written);
        return fileFailure("append to", path_, ENOSPC);
    }
    return {};
}

Result<std::uint64_t, FileError> AppendFile::size() const {
    struct stat status {};
    if (::fstat(file_.number(), &status) != 0) return fileFailure("measure", path_, errno);
    return static_cast<std::uint64_t>(status.st_size);
}

}  // namespace tarvo
