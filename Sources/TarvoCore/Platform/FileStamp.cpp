#include "Platform/FileStamp.hpp"

#include <sys/stat.h>

namespace tarvo {

std::optional<FileStamp> FileStamp::of(const std::filesystem::path& file) {
    struct stat status {};
    if (::stat(file.c_str(), &status) != 0) return std::nullopt;
    constexpr std::int64_t nanosecondsOfSecond = 1'000'000'000;
    return FileStamp{status.st_dev, status.st_ino, status.st_size,
                     status.st_mtim.tv_sec * nanosecondsOfSecond + status.st_mtim.tv_nsec};
}

}  // namespace tarvo
