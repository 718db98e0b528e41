#include "Platform/Environment.hpp"

#include <pwd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace tarvo {

std::optional<std::string> environmentValue(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

std::filesystem::path systemHomeDirectory() {
    const std::unique_ptr<FILE, int (*)(FILE*)> table(std::fopen("/etc/passwd", "re"), &std::fclose);
    if (table) {
        while (const passwd* entry = fgetpwent(table.get())) {
            if (entry->pw_uid == getuid() && entry->pw_dir != nullptr && *entry->pw_dir != '\0')
                return entry->pw_dir;
        }
    }
    return "/";
}

std::filesystem::path userHomeDirectory() {
    if (auto home = environmentValue("HOME")) return *home;
    return systemHomeDirectory();
}

}  // namespace tarvo
