#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string_view>

#include "Platform/FileDescriptor.hpp"

namespace tarvo {

/// A file or a link that is made under a name of its own beside the one it is meant for, and goes away again
/// unless it was renamed to it. Every function gives zero or the system's error number.
class TemporaryEntry {
  public:
    /// `directory` is what relative paths start from: a descriptor that stays open meanwhile, or AT_FDCWD.
    /// The entry is made in `in`, a path seen from there.
    TemporaryEntry(int directory, const std::filesystem::path& in);
    /// One whose name the caller chose: a path nothing else is made under.
    static TemporaryEntry named(int directory, std::filesystem::path path);
    ~TemporaryEntry();
    /// Whether a name is of the kind that entries give themselves.
    [[nodiscard]] static bool isOwnName(std::string_view name);
    TemporaryEntry(const TemporaryEntry&) = delete;
    TemporaryEntry& operator=(const TemporaryEntry&) = delete;

    /// A file with `mode` from its first moment: exactly, if it gives rights to the owner alone, else
    /// narrowed by the umask.
    [[nodiscard]] int createFile(mode_t mode);
    /// Gives the file exactly these rights.
    [[nodiscard]] int setMode(mode_t mode);
    /// Writes a part of the file.
    [[nodiscard]] int write(std::string_view bytes);
    /// Writes the rest of the file and closes it.
    [[nodiscard]] int fill(std::string_view bytes);

    [[nodiscard]] int createLink(const std::filesystem::path& target);

    /// Puts it in the place of whatever is there, a directory excepted.
    [[nodiscard]] int renameTo(const std::filesystem::path& name);
    /// The same where nothing may be: EEXIST.
    [[nodiscard]] int renameToFree(const std::filesystem::path& name);

  private:
    struct Chosen {};
    TemporaryEntry(Chosen, int directory, std::filesystem::path path);

    int directory_;
    std::filesystem::path path_;
    FileDescriptor file_;
    bool exists_ = false;
};

}  // namespace tarvo
