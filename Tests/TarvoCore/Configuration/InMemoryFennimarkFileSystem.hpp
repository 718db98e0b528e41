#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>

#include "Configuration/FennimarkFileSystem.hpp"

namespace tarvo {

/// A tree of files in memory. The directories on the way to a file are there by themselves.
class InMemoryFennimarkFileSystem final : public FennimarkFileSystem {
  public:
    using Path = std::filesystem::path;

    void write(const Path& path, std::string text) {
        files_[path] = std::move(text);
        makeDirectory(path.parent_path());
    }
    /// Something that exists and cannot be read.
    void writeUnreadable(const Path& path) {
        files_[path] = std::nullopt;
        makeDirectory(path.parent_path());
    }
    void makeDirectory(Path path) {
        while (directories_.insert(path).second) path = path.parent_path();
    }

    [[nodiscard]] bool directoryExists(const Path& path) const override {
        return directories_.count(path) > 0;
    }
    [[nodiscard]] bool fileExists(const Path& path) const override {
        return files_.count(path) > 0 || directoryExists(path);
    }
    [[nodiscard]] std::optional<std::string> readFile(const Path& path) const override {
        const auto at = files_.find(path);
        return at != files_.end() ? at->second : std::nullopt;
    }
    [[nodiscard]] std::vector<Path> listFiles(const Path& in) const override {
        std::vector<Path> inside;
        for (const auto& [path, text] : files_) {
            if (path.parent_path() == in) inside.push_back(path);
        }
        return inside;
    }
    [[nodiscard]] std::vector<Path> listDirectories(const Path& in) const override {
        std::vector<Path> inside;
        for (const auto& path : directories_) {
            if (path.parent_path() == in && path != in) inside.push_back(path);
        }
        return inside;
    }

  private:
    std::map<Path, std::optional<std::string>> files_;
    std::set<Path> directories_;
};

}  // namespace tarvo
