#include "Canvas/Events/CanvasEventLog.hpp"

#include "Canvas/CanvasIdentifier.hpp"
#include "Canvas/Events/CanvasStoreLayout.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

std::filesystem::path CanvasEventLog::directory(const std::filesystem::path& root, const UUID& workspaceID) {
    return CanvasStoreLayout::workspaceDirectory(root, workspaceID);
}

std::optional<std::filesystem::path> CanvasEventLog::url(const std::filesystem::path& root,
                                                         std::string_view canvasID, const UUID& workspaceID) {
    const auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return std::nullopt;
    return directory(root, workspaceID) / (*token + std::string(fileSuffix));
}

std::string CanvasEventLogRecovery::description() const {
    const auto& tail = std::get<QuarantineTail>(value);
    const auto target =
        tail.keepingThroughSeq ? "seq " + std::to_string(*tail.keepingThroughSeq) : "an empty log";
    return "quarantine everything from byte " + std::to_string(tail.fromByteOffset) +
           " to end-of-file; the canvas then opens at " + target;
}

std::string CanvasEventLogError::message() const {
    return std::visit(
        overloaded{[](const UnusableIdentifier& id) { return CanvasIdentifier::unusableText(id.canvasID); },
                   [](const LineContainsNewline& line) {
                       return "the encoded event for seq " + std::to_string(line.seq) +
                              " contains a raw newline and would break JSONL framing";
                   },
                   [](const EmptyLine& line) {
                       return "the encoded event for seq " + std::to_string(line.seq) + " is empty";
                   },
                   [](const NonContiguousAppend& append) {
                       return "seq " + std::to_string(append.attemptedSeq) +
                              " does not follow the log head; seq " + std::to_string(append.expectedSeq) +
                              " was expected";
                   },
                   [](const LogRequiresRecovery& log) {
                       return "the last complete line of " + log.path +
                              " does not decode — recover before appending";
                   },
                   [](const LogUnavailable& log) { return "cannot open " + log.path + " for appending"; },
                   [](const WriteFailed& log) { return "write to " + log.path + " failed"; },
                   [](const ReadFailed& log) { return "read from " + log.path + " failed"; }},
        value);
}

}  // namespace tarvo
