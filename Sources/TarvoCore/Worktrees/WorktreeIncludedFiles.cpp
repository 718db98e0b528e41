#include "Worktrees/WorktreeIncludedFiles.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <iterator>
#include <set>
#include <utility>

#include "Platform/RootDirectory.hpp"
#include "Worktrees/GitPaths.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxPathsAtOnce = 500;
constexpr std::size_t maxPathBytesAtOnce = std::size_t{64} << 10;

WorktreeError fileTrouble(FileError error) {
    return {std::move(error), std::nullopt};
}

mode_t permissionsAt(const std::filesystem::path& path) {
    struct stat status {};
    // What cannot be looked at is given to nobody else.
    return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0600;
}

}  // namespace

std::string WorktreeIncludedFiles::refusalOf(const std::filesystem::path& path) const {
    if (path.empty() || path.is_absolute() || *path.begin() == "..") return "it leads out of the repository";
    if (std::find(path.begin(), path.end(), ".git") != path.end()) return "it is git's own";
    if (liesWithin(path, worktreesDirectory_)) return "it belongs to other worktrees";
    for (auto directory = path; !directory.empty(); directory = directory.parent_path()) {
        if (kindAt(repository_ / directory / ".git") != std::filesystem::file_type::not_found &&
            kindAt(repository_ / directory) == std::filesystem::file_type::directory)
            return "it belongs to a repository of its own";
    }
    return {};
}

/// Looks through the tree for what the patterns match. A directory that matches stands for all it holds.
struct WorktreeIncludedFiles::Walk {
    const WorktreeIncludedFiles& files;
    const WorktreeIncludeMatcher& matcher;
    std::set<std::string>& found;
    std::size_t seen = 0;

    Result<void, WorktreeError> visit(const std::filesystem::path& directory, std::size_t depth) {
        const auto entries = listDirectory(files.repository_ / directory);
        // What may not be looked into is not the reader's to copy.
        if (!entries || depth > maxDepth) return {};
        for (const auto& entry : *entries) {
            if (++seen > maxEntries) {
                return worktreeRefusal(fmt::format(
                    "The include file has patterns, and the repository more than {} entries to try them on.",
                    maxEntries));
            }
            const auto path = directory / entry.name;
            const bool isDirectory = entry.kind == FileKind::directory;
            if (entry.name == ".git" || path == files.worktreesDirectory_) continue;
            if (isDirectory &&
                kindAt(files.repository_ / path / ".git") != std::filesystem::file_type::not_found)
                continue;
            if (matcher.matches(path.native(), isDirectory)) {
                found.insert(path.native());
            } else if (isDirectory) {
                if (auto visited = visit(path, depth + 1); !visited) return visited;
            }
        }
        return {};
    }
};

Result<std::vector<std::string>, GitError> WorktreeIncludedFiles::ignoredSubset(
    const std::vector<std::string>& paths) const {
    std::set<std::string> ignored;
    for (std::size_t begin = 0; begin < paths.size();) {
        GitArguments arguments{"check-ignore", "--"};
        std::size_t bytes = 0;
        for (; begin < paths.size() && arguments.size() < maxPathsAtOnce && bytes < maxPathBytesAtOnce;
             ++begin) {
            // Neither a dash nor a colon in front means anything then.
            arguments.push_back("./" + paths[begin]);
            bytes += arguments.back().size();
        }
        auto answer = runner_.run(arguments, repository_);
        if (!answer) return failure(answer.error());
        // 1 tells that none of them is ignored.
        if (answer->exitCode != 0 && answer->exitCode != 1)
            return failure(GitError{GitError::CommandFailed{arguments, *std::move(answer)}});
        std::string_view output = answer->standardOutput;
        while (!output.empty()) {
            const auto end = output.find('\n');
            auto path = unquotedGitPath(output.substr(0, end));
            output.remove_prefix(end == std::string_view::npos ? output.size() : end + 1);
            if (path && path->starts_with("./")) ignored.insert(path->substr(2));
        }
    }
    std::vector<std::string> subset;
    std::copy_if(paths.begin(), paths.end(), std::back_inserter(subset),
                 [&](const std::string& path) { return ignored.count(path) != 0; });
    return subset;
}

struct WorktreeIncludedFiles::Copying {
    const WorktreeIncludedFiles& files;
    const RootDirectory& from;
    const RootDirectory& to;
    WorktreeCopyReport report{};

    void skip(const std::filesystem::path& path, std::string reason) {
        report.skipped.push_back({path.native(), std::move(reason)});
    }

    Result<void, WorktreeError> copy(const std::filesystem::path& path, std::size_t depth) {
        if (report.copied.size() >= maxFiles)
            return worktreeRefusal(fmt::format("The include file names more than {} files.", maxFiles));
        if (auto refusal = files.refusalOf(path); !refusal.empty()) {
            skip(path, std::move(refusal));
            return {};
        }
        const auto kind = from.kind(path);
        if (!kind) return settle(path, kind.error());
        switch (*kind) {
            case RootDirectory::Kind::missing:
                return {};
            case RootDirectory::Kind::file:
                return copyFile(path);
            case RootDirectory::Kind::link:
                return copyLink(path);
            case RootDirectory::Kind::directory:
                return copyDirectory(path, depth);
            case RootDirectory::Kind::other:
                skip(path, "it is no file");
                return {};
        }
        return {};
    }

    /// A link on the way, a limit: told and passed over. Everything else ends the work.
    Result<void, WorktreeError> settle(const std::filesystem::path& path, const FileError& error) {
        switch (error.code) {
            case ELOOP:
            case EXDEV:
            case ENOTDIR:
                skip(path, "a link or a file stands on the way to it");
                return {};
            case EFBIG:
                skip(path, fmt::format("it is larger than {} bytes", maxFileBytes));
                return {};
            case ENOENT:
            case ESTALE:
                // Gone, or made by somebody else, meanwhile.
                return {};
            default:
                return failure(fileTrouble(error));
        }
    }

    /// Whether a place is free, with the directories on the way to it made.
    Result<bool, FileError> prepare(const std::filesystem::path& path) {
        const auto there = to.kind(path);
        if (!there) return failure(there.error());
        if (*there != RootDirectory::Kind::missing) return false;
        if (path.has_parent_path()) {
            if (auto made = to.createDirectories(path.parent_path()); !made) return failure(made.error());
        }
        return true;
    }

    Result<void, WorktreeError> copyFile(const std::filesystem::path& path) {
        const auto isFree = prepare(path);
        if (!isFree) return settle(path, isFree.error());
        if (!*isFree) return {};
        const auto file = from.openFile(path);
        if (!file) return settle(path, file.error());
        const auto bytes = file->read(maxFileBytes);
        if (!bytes) return settle(path, bytes.error());
        // Onto nothing but a free place, so that what came there meanwhile stays.
        auto written =
            to.write(path, *bytes, permissionsAt(files.repository_ / path), RootDirectory::Sight{});
        if (!written) return settle(path, written.error());
        report.copied.push_back(path.native());
        return {};
    }

    Result<void, WorktreeError> copyLink(const std::filesystem::path& path) {
        const auto target = from.readLink(path);
        if (!target) return settle(path, target.error());
        const auto leadsTo = (path.parent_path() / *target).lexically_normal();
        if (target->is_absolute() || (!leadsTo.empty() && *leadsTo.begin() == "..")) {
            skip(path, "it is a link that leads out of the repository");
            return {};
        }
        const auto isFree = prepare(path);
        if (!isFree) return settle(path, isFree.error());
        if (!*isFree) return {};
        if (auto linked = to.link(path, *target, RootDirectory::Sight{}); !linked)
            return settle(path, linked.error());
        report.copied.push_back(path.native());
        return {};
    }

    Result<void, WorktreeError> copyDirectory(const std::filesystem::path& path, std::size_t depth) {
        if (depth > maxDepth) {
            skip(path, "it lies too deep");
            return {};
        }
        const auto entries = listDirectory(files.repository_ / path);
        if (!entries) return settle(path, entries.error());
        if (auto made = to.createDirectories(path); !made) return settle(path, made.error());
        for (const auto& entry : *entries) {
            if (auto copied = copy(path / entry.name, depth + 1); !copied) return copied;
        }
        return {};
    }
};

Result<WorktreeCopyReport, WorktreeError> WorktreeIncludedFiles::copy(const WorktreeIncludeMatcher& matcher,
                                                                      const std::filesystem::path& to) const {
    const auto source = RootDirectory::open(repository_);
    if (!source) return failure(fileTrouble(source.error()));
    const auto target = RootDirectory::open(to);
    if (!target) return failure(fileTrouble(target.error()));
    Copying copying{*this, *source, *target};

    std::set<std::string> candidates;
    for (const auto& literal : matcher.literalPaths) {
        const auto path = std::filesystem::path(literal).lexically_normal();
        if (auto refusal = refusalOf(path); !refusal.empty()) {
            copying.skip(literal, std::move(refusal));
            continue;
        }
        const auto kind = source->kind(path);
        if (!kind) {
            if (auto settled = copying.settle(path, kind.error()); !settled) return failure(settled.error());
        } else if (*kind != RootDirectory::Kind::missing &&
                   matcher.matches(path.native(), *kind == RootDirectory::Kind::directory)) {
            candidates.insert(path.native());
        }
    }
    if (matcher.requiresTreeWalk) {
        if (auto walked = Walk{*this, matcher, candidates}.visit({}, 0); !walked)
            return failure(walked.error());
    }
    const auto ignored = ignoredSubset({candidates.begin(), candidates.end()});
    if (!ignored) return failure(WorktreeError{ignored.error(), std::nullopt});
    for (const auto& path : *ignored) {
        if (auto copied = copying.copy(path, 0); !copied) return failure(copied.error());
    }
    return std::move(copying.report);
}

}  // namespace tarvo
