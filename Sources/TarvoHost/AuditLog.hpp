#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "JSON/JSONCodec.hpp"
#include "Platform/AppendFile.hpp"
#include "Platform/Result.hpp"
#include "Platform/Time.hpp"

namespace tarvo {

/// One line of the audit file. A call that changes nothing leaves one, "call"; a call that may change
/// something leaves "begin" before it runs and "end" behind it. Arguments are never written, only their
/// digest.
struct AuditRecord {
    /// ISO 8601 with milliseconds, UTC.
    std::string at{};
    std::string event{};
    /// Ties an end to its beginning.
    std::string call{};
    std::string agentID{};
    std::string agentName{};
    /// The name that the agent's client gave itself.
    std::string client{};
    std::string tool{};
    std::string argumentsDigest{};
    /// What the gate and the person said: "allow", "approved", "rejected", "undecided", "withdrawn",
    /// "blocked", "collected", "cancelled" or "refused".
    std::string decision{};
    /// The request that a person was asked about, if any.
    std::string approval{};
    /// "ok", "refused", "not run" or "unknown": the host died while the call ran, and nobody can say how far
    /// it came.
    std::string outcome{};
    bool operator==(const AuditRecord&) const = default;
};

template <>
inline constexpr auto wire<AuditRecord> = record(
    required("at", &AuditRecord::at), required("event", &AuditRecord::event),
    absentWhenEmpty("call", &AuditRecord::call), absentWhenEmpty("agentID", &AuditRecord::agentID),
    absentWhenEmpty("agentName", &AuditRecord::agentName), absentWhenEmpty("client", &AuditRecord::client),
    absentWhenEmpty("tool", &AuditRecord::tool),
    absentWhenEmpty("argumentsDigest", &AuditRecord::argumentsDigest),
    absentWhenEmpty("decision", &AuditRecord::decision), absentWhenEmpty("approval", &AuditRecord::approval),
    absentWhenEmpty("outcome", &AuditRecord::outcome));

/// The append-only record of who called what, and what came of it.
///
/// A file that has grown beyond its limit is set aside under a number and never touched again; what was
/// running then begins anew in the next one, so that looking for calls without an end takes one file only.
class AuditLog {
  public:
    static constexpr std::uint64_t defaultMaxFileBytes = std::uint64_t{64} << 20;

    /// Opens the file, and ends with outcome "unknown" what an earlier host left running.
    static Result<std::unique_ptr<AuditLog>, std::string> open(
        const std::filesystem::path& path, const Clock& clock,
        std::uint64_t maxFileBytes = defaultMaxFileBytes);

    /// Writes one line; `at` is filled in here.
    Result<void, std::string> note(AuditRecord record);
    /// Gives the call's id for `end`.
    Result<std::string, std::string> begin(AuditRecord record);
    Result<void, std::string> end(const std::string& call, std::string outcome);

    /// How many calls the opening found without an end.
    [[nodiscard]] std::size_t unknownOutcomes() const { return unknownOutcomes_; }

    /// The records of a file in their order; lines that are none are counted, not guessed at.
    struct Reading {
        std::vector<AuditRecord> records;
        std::size_t unreadableLines = 0;
        /// The last line lacks its end: its host died while writing it.
        bool isTorn = false;
    };
    static Result<Reading, std::string> read(const std::filesystem::path& path);

  private:
    AuditLog(std::filesystem::path path, const Clock& clock, std::uint64_t maxFileBytes, AppendFile file,
             std::uint64_t size);

    Result<void, std::string> append(AuditRecord& record);
    Result<void, std::string> startNextFile();
    Result<void, std::string> replaceFile(const std::filesystem::path& next);
    [[nodiscard]] std::filesystem::path firstFreeName() const;

    const std::filesystem::path path_;
    const Clock& clock_;
    const std::uint64_t maxFileBytes_;
    std::mutex mutex_;
    AppendFile file_;
    std::uint64_t size_;
    std::map<std::string, AuditRecord> running_;
    std::size_t unknownOutcomes_ = 0;
};

}  // namespace tarvo
