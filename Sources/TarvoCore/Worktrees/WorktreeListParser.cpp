#include "Worktrees/WorktreeListParser.hpp"

#include <string>
#include <utility>

namespace tarvo {
namespace {

std::optional<std::string> textOrNothing(std::string_view text) {
    return text.empty() ? std::nullopt : std::optional<std::string>(text);
}

void readAttribute(WorktreeRef& record, std::string_view key, std::string_view rest) {
    constexpr std::string_view branches = "refs/heads/";
    if (key == "HEAD") {
        record.head = textOrNothing(rest);
    } else if (key == "branch") {
        if (rest.starts_with(branches)) rest.remove_prefix(branches.size());
        record.branch = textOrNothing(rest);
    } else if (key == "bare") {
        record.isBare = true;
    } else if (key == "detached") {
        record.isDetached = true;
    } else if (key == "locked") {
        record.isLocked = true;
        record.lockReason = textOrNothing(rest);
    } else if (key == "prunable") {
        record.isPrunable = true;
        record.prunableReason = textOrNothing(rest);
    }
}

}  // namespace

std::vector<WorktreeRef> WorktreeListParser::parse(std::string_view text) {
    std::vector<WorktreeRef> records;
    bool isInRecord = false;
    while (!text.empty()) {
        const auto end = text.find('\n');
        const auto line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        const auto blank = line.find(' ');
        const auto key = line.substr(0, blank);
        const auto rest = blank == std::string_view::npos ? std::string_view() : line.substr(blank + 1);
        if (line.empty()) {
            isInRecord = false;
        } else if (key == "worktree" && !rest.empty()) {
            records.push_back({.path = std::filesystem::path(rest)});
            isInRecord = true;
        } else if (isInRecord) {
            readAttribute(records.back(), key, rest);
        }
    }
    return records;
}

}  // namespace tarvo
