#include "TarvoHost/AuditLog.hpp"

#include <string_view>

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
    std::string_view left = *text;
    while (!left.empty()) {
        const auto end = std::min(left.find('\n'), left.size());
        if (auto record = decodeJSON<AuditRecord>(left.substr(0, end))) {
            reading.records.push_back(*std::move(record));
        } else {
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
    // The last line of a host that died while writing may lack its end; nothing may be glued to it.
    if (reading->unreadableLines > 0) {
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

Result<void, std::string> AuditLog::startNextFile() {
    std::filesystem::path aside;
    for (int number = 1; aside.empty() || fileExists(aside); ++number) {
        aside = path_.parent_path() /
                (path_.stem().native() + "-" + std::to_string(number) + path_.extension().native());
    }
    if (auto moved = renameFile(path_, aside); !moved) return failure(moved.error().message());
    auto next = AppendFile::open(path_, 0600);
    if (!next) return failure(next.error().message());
    file_ = *std::move(next);
    size_ = 0;
    for (const auto& [call, record] : running_) {
        const auto line = encodeJSON(record) + "\n";
        if (auto written = file_.append(line); !written) return failure(written.error().message());
        size_ += line.size();
    }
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
    running_.erase(running);
    return append(record);
}

}  // namespace tarvo
