#include "Canvas/Events/CanvasEventLogReader.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "Canvas/CanvasIdentifier.hpp"
#include "Platform/FileDescriptor.hpp"

namespace tarvo {
namespace {

using Error = CanvasEventLogError;
using Outcome = CanvasEventLogOutcome;
using Reason = CanvasEventLogStopReason;

/// The part of a file that is not yet used up: the lines of the last chunk, and before them the beginning of
/// one that was still open when it came.
class Carry {
  public:
    Carry(std::size_t chunk, std::size_t maxLine)
        : chunk_(chunk),
          limit_(maxLine > std::numeric_limits<std::size_t>::max() - chunk
                     ? std::numeric_limits<std::size_t>::max()
                     : maxLine + chunk) {}

    /// Reads a chunk; gives its length, 0 at the end of the file, and a negative number on failure.
    ssize_t fill(const FileDescriptor& file) {
        makeRoom();
        ssize_t got = 0;
        do {
            got = ::read(file.number(), bytes_.data() + end_, chunk_);
        } while (got < 0 && errno == EINTR);
        if (got > 0) end_ += static_cast<std::size_t>(got);
        return got;
    }

    /// The next whole line without its newline; what was looked through once is not looked at again.
    std::optional<std::string_view> line() {
        const auto* const from = bytes_.data() + scanned_;
        const auto* const newline = static_cast<const char*>(std::memchr(from, '\n', end_ - scanned_));
        if (newline == nullptr) {
            scanned_ = end_;
            return std::nullopt;
        }
        const std::string_view found(bytes_.data() + begin_,
                                     static_cast<std::size_t>(newline - bytes_.data()) - begin_);
        begin_ = scanned_ = begin_ + found.size() + 1;
        return found;
    }

    /// Bytes of the line that is still open.
    [[nodiscard]] std::size_t size() const { return end_ - begin_; }

  private:
    void makeRoom() {
        if (bytes_.size() - end_ >= chunk_) return;
        std::memmove(bytes_.data(), bytes_.data() + begin_, size());
        scanned_ -= begin_;
        end_ -= begin_;
        begin_ = 0;
        const auto needed = end_ + chunk_;
        // Room for a part of a line beside a chunk, so that few chunks begin with a move.
        if (bytes_.size() < needed) bytes_.resize(std::max(needed, std::min(limit_, 2 * needed)));
    }

    const std::size_t chunk_;
    /// No more than that is ever needed.
    const std::size_t limit_;
    std::string bytes_;
    std::size_t begin_ = 0;
    std::size_t scanned_ = 0;
    std::size_t end_ = 0;
};

/// What a log's lines must be, and how far they were.
class Verification {
  public:
    Verification(std::string token, const UUID& workspaceID, std::optional<std::int64_t> continuingFromSeq,
                 const CanvasEventLogReader::Consumer& onEvent)
        : token_(std::move(token)),
          workspaceID_(workspaceID),
          onEvent_(onEvent),
          lastVerifiedSeq_(continuingFromSeq) {}

    /// Why the line is none of the log; nothing when it was handed over.
    std::optional<Reason> refuse(std::string_view line) {
        ++lineNumber_;
        const Reason undecodable{Reason::UndecodableLine{lineNumber_}};
        if (line.empty()) return undecodable;
        auto event = decodeJSON<CanvasEvent>(line);
        if (!event) return undecodable;
        if (event->schemaVersion > CanvasEvent::currentVersion) {
            return Reason{Reason::UnsupportedSchemaVersion{event->schemaVersion, CanvasEvent::currentVersion,
                                                           lineNumber_}};
        }
        if (event->workspaceID != workspaceID_) {
            return Reason{Reason::ForeignEvent{workspaceID_.text(), event->workspaceID.text(), lineNumber_}};
        }
        if (!isOfCanvas(event->canvasID)) {
            return Reason{Reason::ForeignEvent{token_, event->canvasID, lineNumber_}};
        }
        const auto seq = event->id.seq;
        if (lastVerifiedSeq_) {
            const auto expected = CanvasEventID::seqAfter(*lastVerifiedSeq_);
            if (seq < expected)
                return Reason{Reason::SequenceRegression{*lastVerifiedSeq_, seq, lineNumber_}};
            if (seq > expected) return Reason{Reason::SequenceGap{expected, seq, lineNumber_}};
        }
        if (!onEvent_(*std::move(event), line.size())) return undecodable;
        ++eventCount_;
        lastVerifiedSeq_ = seq;
        verifiedBytes_ += line.size() + 1;
        return std::nullopt;
    }

    [[nodiscard]] Outcome clean() const { return {Outcome::Clean{lastVerifiedSeq_, eventCount_}}; }
    [[nodiscard]] Outcome torn(std::uint64_t bytes) const {
        return {Outcome::TrailingTear{lastVerifiedSeq_, eventCount_, bytes}};
    }
    [[nodiscard]] Outcome stopped(Reason reason) const {
        return {
            CanvasEventLogStop{std::move(reason),
                               lastVerifiedSeq_,
                               eventCount_,
                               verifiedBytes_,
                               {CanvasEventLogRecovery::QuarantineTail{verifiedBytes_, lastVerifiedSeq_}}}};
    }

  private:
    bool isOfCanvas(const std::string& canvasID) {
        if (canvasID == lastCanvasID_) return true;
        if (CanvasIdentifier::sanitized(canvasID) != token_) return false;
        lastCanvasID_ = canvasID;
        return true;
    }

    const std::string token_;
    const UUID workspaceID_;
    const CanvasEventLogReader::Consumer& onEvent_;
    std::optional<std::int64_t> lastVerifiedSeq_;
    /// As the last line had it; nearly all have the same.
    std::optional<std::string> lastCanvasID_;
    std::int64_t lineNumber_ = 0;
    std::int64_t eventCount_ = 0;
    std::uint64_t verifiedBytes_ = 0;
};

std::string lineText(std::int64_t lineNumber) {
    return "line " + std::to_string(lineNumber);
}

}  // namespace

std::string CanvasEventLogStopReason::description() const {
    return std::visit(
        overloaded{
            [](const UndecodableLine& line) {
                return lineText(line.lineNumber) + " is not a decodable canvas event";
            },
            [](const SequenceGap& gap) {
                const auto missing =
                    static_cast<std::uint64_t>(gap.foundSeq) - static_cast<std::uint64_t>(gap.expectedSeq);
                return lineText(gap.lineNumber) + " is seq " + std::to_string(gap.foundSeq) + " but seq " +
                       std::to_string(gap.expectedSeq) + " was expected — " + std::to_string(missing) +
                       " event(s) are missing";
            },
            [](const SequenceRegression& regression) {
                return lineText(regression.lineNumber) + " is seq " + std::to_string(regression.foundSeq) +
                       ", which does not follow seq " + std::to_string(regression.lastSeq);
            },
            [](const ForeignEvent& event) {
                return lineText(event.lineNumber) + " belongs to " + event.found + ", not " + event.expected;
            },
            [](const UnsupportedSchemaVersion& version) {
                return lineText(version.lineNumber) + " uses schema version " +
                       std::to_string(version.found) + "; this build understands " +
                       std::to_string(version.supported);
            },
            [](const OversizedLine& line) {
                return "a single line exceeded the " + std::to_string(line.limit) +
                       "-byte limit with no terminator";
            }},
        value);
}

std::string CanvasEventLogStop::description() const {
    const auto position = lastVerifiedSeq ? "seq " + std::to_string(*lastVerifiedSeq) : "no verified event";
    return "canvas event log stopped at " + position + " after " + std::to_string(eventCount) +
           " event(s): " + reason.description() + ". Recovery: " + recovery.description();
}

std::int64_t CanvasEventLogOutcome::eventCount() const {
    return std::visit([](const auto& outcome) { return outcome.eventCount; }, value);
}

std::optional<std::int64_t> CanvasEventLogOutcome::lastVerifiedSeq() const {
    return std::visit([](const auto& outcome) { return outcome.lastVerifiedSeq; }, value);
}

Result<Outcome, Error> CanvasEventLogReader::replay(std::string_view canvasID, const UUID& workspaceID,
                                                    std::optional<std::int64_t> continuingFromSeq,
                                                    const Consumer& onEvent) const {
    const auto file = CanvasEventLog::url(root, canvasID, workspaceID);
    if (!file) return failure(Error{Error::UnusableIdentifier{std::string(canvasID)}});
    return replayFile(*file, canvasID, workspaceID, continuingFromSeq, onEvent);
}

Result<Outcome, Error> CanvasEventLogReader::replayFile(const std::filesystem::path& file,
                                                        std::string_view canvasID, const UUID& workspaceID,
                                                        std::optional<std::int64_t> continuingFromSeq,
                                                        const Consumer& onEvent) const {
    auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return failure(Error{Error::UnusableIdentifier{std::string(canvasID)}});
    Verification verification(*std::move(token), workspaceID, continuingFromSeq, onEvent);

    const FileDescriptor log(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!log.isOpen() && errno == ENOENT) return verification.clean();
    const auto readFailed = [&] { return failure(Error{Error::ReadFailed{file.native()}}); };
    struct stat status {};
    if (!log.isOpen() || ::fstat(log.number(), &status) != 0 || !S_ISREG(status.st_mode)) return readFailed();

    const auto maxLine = std::max<std::size_t>(maxLineByteCount, 1);
    Carry carry(std::max<std::size_t>(chunkByteCount, 1), maxLine);
    while (true) {
        const auto got = carry.fill(log);
        if (got < 0) return readFailed();
        if (got == 0) break;
        while (const auto line = carry.line()) {
            if (auto reason = verification.refuse(*line)) return verification.stopped(*std::move(reason));
        }
        if (carry.size() > maxLine) return verification.stopped({Reason::OversizedLine{maxLine}});
    }
    return carry.size() == 0 ? verification.clean() : verification.torn(carry.size());
}

Result<CanvasEventLogReadResult, Error> CanvasEventLogReader::load(
    std::string_view canvasID, const UUID& workspaceID, std::optional<std::int64_t> continuingFromSeq) const {
    std::vector<CanvasEvent> events;
    auto outcome = replay(canvasID, workspaceID, continuingFromSeq, [&](CanvasEvent&& event, std::size_t) {
        events.push_back(std::move(event));
        return true;
    });
    if (!outcome) return failure(std::move(outcome).error());
    return CanvasEventLogReadResult{std::move(events), *std::move(outcome)};
}

}  // namespace tarvo
