#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "Platform/UUID.hpp"

namespace tarvo {

/// What an event log's files are called, and how much of them is held at a time.
namespace CanvasEventLog {

/// Behind the canvas token: the current log.
inline constexpr std::string_view fileSuffix = ".events.jsonl";
/// Behind the canvas token, before "-<n>.jsonl": a tail that was cut off because it could not be read.
inline constexpr std::string_view quarantineSuffix = ".events.quarantine";
/// Bytes that are read at a time.
inline constexpr std::size_t defaultChunkByteCount = 0x40000;
/// Bytes of a line at most.
inline constexpr std::size_t defaultMaxLineByteCount = 0x800000;

/// The directory of the workspace's logs.
[[nodiscard]] std::filesystem::path directory(const std::filesystem::path& root, const UUID& workspaceID);
/// The current log; nothing when the id makes no file name.
[[nodiscard]] std::optional<std::filesystem::path> url(const std::filesystem::path& root,
                                                       std::string_view canvasID, const UUID& workspaceID);

}  // namespace CanvasEventLog

/// What must be done before a log that stopped can go on.
struct CanvasEventLogRecovery {
    /// Move everything from the offset on into a quarantine file.
    struct QuarantineTail {
        std::uint64_t fromByteOffset = 0;
        std::optional<std::int64_t> keepingThroughSeq;
        bool operator==(const QuarantineTail&) const = default;
    };
    using Case = std::variant<QuarantineTail>;

    Case value;

    [[nodiscard]] std::string description() const;
    bool operator==(const CanvasEventLogRecovery&) const = default;
};

/// Why a log could not be read or written.
struct CanvasEventLogError {
    struct UnusableIdentifier {
        std::string canvasID;
        bool operator==(const UnusableIdentifier&) const = default;
    };
    struct LineContainsNewline {
        std::int64_t seq = 0;
        bool operator==(const LineContainsNewline&) const = default;
    };
    struct EmptyLine {
        std::int64_t seq = 0;
        bool operator==(const EmptyLine&) const = default;
    };
    struct NonContiguousAppend {
        std::int64_t expectedSeq = 0;
        std::int64_t attemptedSeq = 0;
        bool operator==(const NonContiguousAppend&) const = default;
    };
    /// The last line does not decode; nothing may be written behind it.
    struct LogRequiresRecovery {
        std::string path;
        bool operator==(const LogRequiresRecovery&) const = default;
    };
    struct LogUnavailable {
        std::string path;
        bool operator==(const LogUnavailable&) const = default;
    };
    struct WriteFailed {
        std::string path;
        bool operator==(const WriteFailed&) const = default;
    };
    struct ReadFailed {
        std::string path;
        bool operator==(const ReadFailed&) const = default;
    };
    using Case = std::variant<UnusableIdentifier, LineContainsNewline, EmptyLine, NonContiguousAppend,
                              LogRequiresRecovery, LogUnavailable, WriteFailed, ReadFailed>;

    Case value;

    [[nodiscard]] std::string message() const;
    bool operator==(const CanvasEventLogError&) const = default;
};

}  // namespace tarvo
