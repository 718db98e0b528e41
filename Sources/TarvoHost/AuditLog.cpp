#include "TarvoHost/AuditLog.hpp"

#include <string_view>
#include <system_error>

#include "Platform/Files.hpp"
#include "Platform/Random.hpp"

namespace tarvo {
namespace {

constexpr std::size_t maxReadBytes = std::size_t{1} << 30;

}  // namespace

AuditLog::AuditLog(std::filesystem::path path, const Clock& clock, std::uint64_t maxFileBytes,
                   AppendFile file, std::uint64_t size)
    : path_(std::move(path)),
      clock_(clock),
      maxFileBytes_(maxFileBytes),
      file_(std::move(file)),
      size_(size) {}

Result<AuditLog::Reading, std::string> AuditLog::read(const std::filesystem::path& path) {
    const auto text = readFile(path, maxReadBytes);
    if (!text) return failure(text.error().message());
    Reading reading;
    reading.isTorn = !text->empty() && text->back() != '\n';
    std::string_view left = *text;
    while (!left.empty()) {
        const auto end = std::min(left.find('\n'), left.size());
        const auto line = left.substr(0, end);
        if (auto record = decodeJSON<AuditRecord>(line)) {
            reading.records.push_back(*std::move(record));
        } else if (!line.empty()) {
            ++reading.unreadableLines;
        }
        left.remove_prefix(std::min(end + 1, left.size()));
    }
    return reading;
}

Result<std::unique_ptr<AuditLog>, std::string> AuditLog::open(const std::filesystem::path& path,
                                                              const Clock& clock,
                                                              std::uint64_t maxFileBytes) {
    auto file = AppendFile::open(path, 0600);
    if (!file) return failure(file.error().message());
    const auto size = file->size();
    if (!size) return failure(size.error().message());
    auto reading = read(path);
    if (!reading) return failure(reading.error());
    std::unique_ptr<AuditLog> log(new AuditLog(path, clock, maxFileBytes, *std::move(file), *size));
    // Nothing may be glued to a torn line, whether or not it still is a record.
    if (reading->isTorn) {
        if (auto separated = log->file_.append("\n"); !separated) return failure(separated.error().message());
    }
    for (auto& record : reading->records) {
        if (record.event == "begin") log->running_[record.call] = record;
        if (record.event == "end") log->running_.erase(record.call);
    }
    log->unknownOutcomes_ = log->running_.size();
    while (!log->running_.empty()) {
        const std::string call = log->running_.begin()->first;
        if (auto ended = log->end(call, "unknown"); !ended) return failure(ended.error());
    }
    return log;
}

Result<void, std::string> AuditLog::append(AuditRecord& record) {
    if (size_ >= maxFileBytes_) {
        if (auto started = startNextFile(); !started) return started;
    }
    record.at = iso8601Millis(clock_.now());
    const auto line = encodeJSON(record) + "\n";
    if (auto written = file_.append(line); !written) return failure(written.error().message());
    size_ += line.size();
    return {};
}

std::filesystem::path AuditLog::firstFreeName() const {
    std::filesystem::path aside;
    for (int number = 1; aside.empty() || fileExists(aside); ++number) {
        aside = path_.parent_path() /
                (path_.stem().native() + "-" + std::to_string(number) + path_.extension().native());
    }
    return aside;
}

Result<void, std::string> AuditLog::startNextFile() {
    const std::filesystem::path next = path_.native() + ".next";
    // A host that died in here may have left one.
    (void)removeFile(next);
    auto replaced = replaceFile(next);
    if (!replaced) (void)removeFile(next);
    return replaced;
}

/// At every moment the file in place holds the beginning of all that runs, so that a host which dies in here
/// leaves nothing untold.
Result<void, std::string> AuditLog::replaceFile(const std::filesystem::path& next) {
    auto file = AppendFile::open(next, 0600);
    if (!file) return failure(file.error().message());
    std::uint64_t size = 0;
    for (const auto& [call, record] : running_) {
        const auto line = encodeJSON(record) + "\n";
        if (auto written = file->append(line); !written) return failure(written.error().message());
        size += line.size();
    }
    const auto aside = firstFreeName();
    std::error_code unlinked;
    std::filesystem::create_hard_link(path_, aside, unlinked);
    if (unlinked) return failure("cannot set " + path_.native() + " aside: " + unlinked.message());
    if (auto moved = renameFile(next, path_); !moved) {
        (void)removeFile(aside);
        return failure(moved.error().message());
    }
    file_ = *std::move(file);
    size_ = size;
    return {};
}

Result<void, std::string> AuditLog::note(AuditRecord record) {
    const std::lock_guard lock(mutex_);
    record.event = "call";
    return append(record);
}

Result<std::string, std::string> AuditLog::begin(AuditRecord record) {
    const std::lock_guard lock(mutex_);
    record.event = "begin";
    record.call = secureRandomHex(8);
    if (auto written = append(record); !written) return failure(written.error());
    running_[record.call] = record;
    return record.call;
}

Result<void, std::string> AuditLog::end(const std::string& call, std::string outcome) {
    const std::lock_guard lock(mutex_);
    const auto running = running_.find(call);
    if (running == running_.end()) return {};
    AuditRecord record = running->second;
    record.event = "end";
    record.outcome = std::move(outcome);
    // An end that could not be written leaves the call among those of unknown outcome, in the next file too.
    auto written = append(record);
    if (written) running_.erase(running);
    return written;
}

}  // namespace tarvo
