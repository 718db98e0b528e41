#include "Canvas/Events/CanvasEventWriter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "Canvas/CanvasIdentifier.hpp"
#include "Platform/FileDescriptor.hpp"
#include "Platform/Files.hpp"
#include "Platform/RegularFile.hpp"
#include "Platform/TemporaryEntry.hpp"

namespace tarvo {
namespace {

namespace fs = std::filesystem;
using Error = CanvasEventLogError;
template <class T>
using WriterOutcome = CanvasEventWriter::Outcome<T>;

constexpr std::size_t copyChunkByteCount = 0x40000;
constexpr int maxQuarantineNumber = 9999;
/// Memory for a batch that an open log keeps.
constexpr std::size_t keptBatchByteCount = 0x4000;

auto unusable(std::string_view canvasID) {
    return failure(Error{Error::UnusableIdentifier{std::string(canvasID)}});
}
auto unavailable(const fs::path& path) {
    return failure(Error{Error::LogUnavailable{path.native()}});
}
auto writeFailed(const fs::path& path) {
    return failure(Error{Error::WriteFailed{path.native()}});
}
auto readFailed(const fs::path& path) {
    return failure(Error{Error::ReadFailed{path.native()}});
}

/// The log open for reading and appending; links are not followed.
FileDescriptor openForUpdate(const fs::path& path, int furtherFlags) {
    // Without O_NONBLOCK a FIFO in the file's place would hang the caller until someone reads it.
    const int flags = O_RDWR | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | furtherFlags;
    FileDescriptor file(::open(path.c_str(), flags, 0644));
    struct stat status {};
    if (file.isOpen() && (::fstat(file.number(), &status) != 0 || !S_ISREG(status.st_mode))) file.close();
    return file;
}

std::optional<std::uint64_t> sizeOf(const FileDescriptor& file) {
    struct stat status {};
    if (::fstat(file.number(), &status) != 0) return std::nullopt;
    return static_cast<std::uint64_t>(status.st_size);
}

bool cutAt(const FileDescriptor& file, std::uint64_t offset) {
    return ::ftruncate(file.number(), static_cast<off_t>(offset)) == 0;
}

/// The bytes from the offset on, fewer where the file ends; nothing when they cannot be read.
std::optional<std::string> bytesAt(const FileDescriptor& file, std::uint64_t offset, std::size_t count) {
    std::string bytes(count, '\0');
    std::size_t length = 0;
    while (length < count) {
        const auto got = ::pread(file.number(), bytes.data() + length, count - length,
                                 static_cast<off_t>(offset + length));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        length += static_cast<std::size_t>(got);
    }
    bytes.resize(length);
    return bytes;
}

/// All that is asked of a log's last line.
struct LineHead {
    struct ID {
        std::int64_t seq = 0;
    };
    ID id;
};

fs::path quarantineURL(const fs::path& directory, std::string_view token, int number) {
    return directory / (std::string(token) + std::string(CanvasEventLog::quarantineSuffix) + "-" +
                        std::to_string(number) + ".jsonl");
}

/// The first name that is free, and the last one when none is.
fs::path nextQuarantineURL(const fs::path& directory, std::string_view token) {
    for (int number = 1;; ++number) {
        auto url = quarantineURL(directory, token, number);
        struct stat status {};
        const bool isFree = ::lstat(url.c_str(), &status) != 0 && errno == ENOENT;
        if (isFree || number == maxQuarantineNumber) return url;
    }
}

/// Whether everything from the offset on is in a file of that name now; nothing is left behind otherwise.
bool copyTail(const FileDescriptor& log, std::uint64_t from, std::uint64_t size, const fs::path& to) {
    auto temporary = TemporaryEntry::named(
        AT_FDCWD, to.parent_path() / ("." + to.filename().native() + "." + UUID::random().text() + ".tmp"));
    if (temporary.createFile(0644) != 0) return false;
    for (auto at = from; at < size;) {
        const auto bytes = bytesAt(log, at, std::min<std::uint64_t>(copyChunkByteCount, size - at));
        if (!bytes || bytes->empty() || temporary.write(*bytes) != 0) return false;
        at += bytes->size();
    }
    return temporary.fill({}) == 0 && temporary.renameToFree(to) == 0;
}

}  // namespace

template <>
inline constexpr auto wire<LineHead::ID> = record(required("seq", &LineHead::ID::seq));
template <>
inline constexpr auto wire<LineHead> = record(required("id", &LineHead::id));

/// A canvas's log, open or not. Its mutex makes calls on one canvas one at a time; it stays in the map when
/// it is closed, so that whoever waits for it meets the same one.
struct CanvasEventWriter::OpenLog {
    OpenLog(const fs::path& root, const Key& key)
        : token(key.second), url(*CanvasEventLog::url(root, token, key.first)) {}

    std::mutex mutex;
    const std::string token;
    const fs::path url;
    FileDescriptor file;
    std::optional<std::int64_t> lastSeq;
    std::uint64_t byteLength = 0;
    bool requiresRecovery = false;

    WriterOutcome<CanvasEventLogOpen> openFresh(std::optional<std::int64_t> continuingFromSeq,
                                                const Options& options);
    WriterOutcome<CanvasEventLogPosition> append(std::span<const CanvasEventLine> lines);
    WriterOutcome<CanvasEventLogQuarantine> recover(const CanvasEventLogRecovery::QuarantineTail& tail,
                                                    const Options& options);
    void forget();

  private:
    WriterOutcome<std::uint64_t> repairTrailingTear(std::uint64_t size, const Options& options);
    WriterOutcome<std::optional<std::int64_t>> readHead(std::uint64_t fileSize, const Options& options);
    WriterOutcome<std::optional<std::uint64_t>> lastNewlineOffset(std::uint64_t before,
                                                                  const Options& options);
    bool write(std::span<const CanvasEventLine> lines);
    void takeBack(std::size_t written);

    std::string batch_;
};

/// The last newline before the offset; nothing when there is none. A file that turns out shorter than it was
/// has none either.
WriterOutcome<std::optional<std::uint64_t>> CanvasEventWriter::OpenLog::lastNewlineOffset(
    std::uint64_t before, const Options& options) {
    std::optional<std::uint64_t> found;
    for (auto end = before; end > 0 && !found;) {
        const auto probe = std::min<std::uint64_t>(end, options.tailProbeByteCount);
        const auto bytes = bytesAt(file, end - probe, probe);
        if (!bytes) return readFailed(url);
        if (bytes->size() < probe) break;
        end -= probe;
        if (const auto at = bytes->rfind('\n'); at != std::string::npos) found = end + at;
    }
    return found;
}

/// Cuts off what stands behind the last newline; gives the length that is left.
WriterOutcome<std::uint64_t> CanvasEventWriter::OpenLog::repairTrailingTear(std::uint64_t size,
                                                                            const Options& options) {
    if (size == 0) return size;
    const auto last = bytesAt(file, size - 1, 1);
    if (!last) return readFailed(url);
    if (*last == "\n") return size;
    const auto newline = lastNewlineOffset(size, options);
    if (!newline) return failure(newline.error());
    const auto kept = *newline ? **newline + 1 : 0;
    if (!cutAt(file, kept)) return writeFailed(url);
    return kept;
}

/// The sequence number of the last line of a file that ends with a newline; nothing when it has none that can
/// be told.
WriterOutcome<std::optional<std::int64_t>> CanvasEventWriter::OpenLog::readHead(std::uint64_t fileSize,
                                                                                const Options& options) {
    using Head = std::optional<std::int64_t>;
    if (fileSize == 0) return Head();
    const auto end = fileSize - 1;
    const auto newline = lastNewlineOffset(end, options);
    if (!newline) return failure(newline.error());
    const auto start = *newline ? **newline + 1 : 0;
    if (end == start || end - start > options.maxLineByteCount) return Head();
    const auto line = bytesAt(file, start, end - start);
    if (!line) return readFailed(url);
    const auto head = decodeJSON<LineHead>(*line);
    return head ? Head(head->id.seq) : Head();
}

WriterOutcome<CanvasEventLogOpen> CanvasEventWriter::OpenLog::openFresh(
    std::optional<std::int64_t> continuingFromSeq, const Options& options) {
    file = openForUpdate(url, O_CREAT);
    if (!file.isOpen() && errno == ENOENT && createDirectories(url.parent_path())) {
        file = openForUpdate(url, O_CREAT);
    }
    const auto size = file.isOpen() ? sizeOf(file) : std::nullopt;
    if (!size) {
        file.close();
        return unavailable(url);
    }
    const auto length = repairTrailingTear(*size, options);
    const auto head = length.and_then([&](std::uint64_t whole) { return readHead(whole, options); });
    if (!head) {
        file.close();
        return failure(head.error());
    }
    lastSeq = *head ? *head : continuingFromSeq;
    byteLength = *length;
    requiresRecovery = byteLength > 0 && !*head;
    const auto discarded = *size - byteLength;
    return CanvasEventLogOpen{lastSeq, discarded > 0, discarded, byteLength, requiresRecovery};
}

/// One write behind all that is there. What it left of a batch that does not fit is taken back.
bool CanvasEventWriter::OpenLog::write(std::span<const CanvasEventLine> lines) {
    // A copy into memory that is kept costs less than a write of several parts.
    batch_.clear();
    for (const auto& line : lines) (batch_ += line.bytes) += '\n';
    ssize_t written = 0;
    do {
        written = ::write(file.number(), batch_.data(), batch_.size());
    } while (written < 0 && errno == EINTR);
    const bool isWhole = written == static_cast<ssize_t>(batch_.size());
    if (isWhole) byteLength += batch_.size();
    if (batch_.capacity() > keptBatchByteCount) batch_ = {};
    if (isWhole) return true;
    takeBack(static_cast<std::size_t>(std::max<ssize_t>(written, 0)));
    return false;
}

/// Cuts off a part of a batch. Where the file is not as it was then, the log is closed: the next call opens
/// it afresh, which finds its true end.
void CanvasEventWriter::OpenLog::takeBack(std::size_t written) {
    const auto size = sizeOf(file);
    if (size == byteLength + written && (written == 0 || cutAt(file, byteLength))) return;
    file.close();
}

WriterOutcome<CanvasEventLogPosition> CanvasEventWriter::OpenLog::append(
    std::span<const CanvasEventLine> lines) {
    if (requiresRecovery) return failure(Error{Error::LogRequiresRecovery{url.native()}});
    if (lines.empty()) return CanvasEventLogPosition{lastSeq.value_or(0), byteLength};
    auto last = lastSeq;
    for (const auto& line : lines) {
        if (line.bytes.empty()) return failure(Error{Error::EmptyLine{line.seq}});
        if (line.bytes.find('\n') != std::string::npos) {
            return failure(Error{Error::LineContainsNewline{line.seq}});
        }
        if (last && CanvasEventID::seqAfter(*last) != line.seq) {
            return failure(Error{Error::NonContiguousAppend{CanvasEventID::seqAfter(*last), line.seq}});
        }
        last = line.seq;
    }
    if (!write(lines)) return writeFailed(url);
    lastSeq = last;
    return CanvasEventLogPosition{*lastSeq, byteLength};
}

WriterOutcome<CanvasEventLogQuarantine> CanvasEventWriter::OpenLog::recover(
    const CanvasEventLogRecovery::QuarantineTail& tail, const Options& options) {
    file = openForUpdate(url, 0);
    const auto size = file.isOpen() ? sizeOf(file) : std::nullopt;
    if (!size) {
        file.close();
        return unavailable(url);
    }
    CanvasEventLogQuarantine quarantine{{}, 0, tail.keepingThroughSeq};
    if (tail.fromByteOffset < *size) {
        quarantine.url = nextQuarantineURL(url.parent_path(), token);
        quarantine.byteCount = *size - tail.fromByteOffset;
        // Copied before it is cut off: a crash between the two leaves the tail twice and never loses it.
        const bool copied = copyTail(file, tail.fromByteOffset, *size, *quarantine.url);
        if (!copied || !cutAt(file, tail.fromByteOffset)) {
            file.close();
            return writeFailed(copied ? url : *quarantine.url);
        }
    }
    file.close();
    return openFresh(tail.keepingThroughSeq, options).map([&](const CanvasEventLogOpen&) {
        return quarantine;
    });
}

void CanvasEventWriter::OpenLog::forget() {
    file.close();
    lastSeq.reset();
}

CanvasEventWriter::CanvasEventWriter(fs::path root) : CanvasEventWriter(std::move(root), Options()) {}

CanvasEventWriter::CanvasEventWriter(fs::path root, Options options)
    : root_(std::move(root)),
      options_{std::max<std::size_t>(options.tailProbeByteCount, 1),
               std::max<std::size_t>(options.maxLineByteCount, 1)} {}

CanvasEventWriter::~CanvasEventWriter() = default;

std::optional<fs::path> CanvasEventWriter::url(std::string_view canvasID, const UUID& workspaceID) const {
    return CanvasEventLog::url(root_, canvasID, workspaceID);
}

CanvasEventWriter::OpenLog* CanvasEventWriter::log(std::string_view canvasID, const UUID& workspaceID) {
    auto token = CanvasIdentifier::sanitized(canvasID);
    if (!token) return nullptr;
    const std::lock_guard lock(mutex_);
    const auto [at, isNew] = logs_.try_emplace(Key(workspaceID, *std::move(token)));
    if (isNew) at->second = std::make_unique<OpenLog>(root_, at->first);
    return at->second.get();
}

WriterOutcome<CanvasEventLogOpen> CanvasEventWriter::open(std::string_view canvasID, const UUID& workspaceID,
                                                          std::optional<std::int64_t> continuingFromSeq) {
    auto* const log = this->log(canvasID, workspaceID);
    if (log == nullptr) return unusable(canvasID);
    const std::lock_guard lock(log->mutex);
    if (!log->file.isOpen()) return log->openFresh(continuingFromSeq, options_);
    return CanvasEventLogOpen{log->lastSeq, false, 0, log->byteLength, log->requiresRecovery};
}

WriterOutcome<CanvasEventLogPosition> CanvasEventWriter::append(const std::vector<CanvasEventLine>& lines,
                                                                std::string_view canvasID,
                                                                const UUID& workspaceID) {
    return appendAll(lines, canvasID, workspaceID);
}

WriterOutcome<CanvasEventLogPosition> CanvasEventWriter::append(const CanvasEventLine& line,
                                                                std::string_view canvasID,
                                                                const UUID& workspaceID) {
    return appendAll({&line, 1}, canvasID, workspaceID);
}

WriterOutcome<CanvasEventLogPosition> CanvasEventWriter::appendAll(std::span<const CanvasEventLine> lines,
                                                                   std::string_view canvasID,
                                                                   const UUID& workspaceID) {
    auto* const log = this->log(canvasID, workspaceID);
    if (log == nullptr) return unusable(canvasID);
    const std::lock_guard lock(log->mutex);
    if (!log->file.isOpen()) {
        // A log that lost its file to a failed write still knows its last number, which an empty file has
        // not.
        const auto opened = log->openFresh(log->lastSeq, options_);
        if (!opened) return failure(opened.error());
    }
    return log->append(lines);
}

WriterOutcome<CanvasEventLogQuarantine> CanvasEventWriter::recover(const CanvasEventLogRecovery& recovery,
                                                                   std::string_view canvasID,
                                                                   const UUID& workspaceID) {
    auto* const log = this->log(canvasID, workspaceID);
    if (log == nullptr) return unusable(canvasID);
    const std::lock_guard lock(log->mutex);
    log->forget();
    return log->recover(std::get<CanvasEventLogRecovery::QuarantineTail>(recovery.value), options_);
}

void CanvasEventWriter::close(std::string_view canvasID, const UUID& workspaceID) {
    auto* const log = this->log(canvasID, workspaceID);
    if (log == nullptr) return;
    const std::lock_guard lock(log->mutex);
    log->forget();
}

void CanvasEventWriter::closeAll() {
    std::vector<OpenLog*> logs;
    {
        const std::lock_guard lock(mutex_);
        for (const auto& [key, log] : logs_) logs.push_back(log.get());
    }
    for (auto* const log : logs) {
        const std::lock_guard lock(log->mutex);
        log->forget();
    }
}

}  // namespace tarvo
