#include <map>
#include <unordered_map>
#include <vector>

#include "Mesh/ProviderOutput.hpp"
#include "Mesh/ProviderOutputLines.hpp"
#include "Mesh/ProviderTokenCounts.hpp"

namespace tarvo::ProviderSessionLogUsage {
namespace {

namespace Lines = ProviderOutputLines;

/// The tokens of further models are counted under no name.
constexpr std::size_t maxModels = 256;

/// One answer of the model, as a transcript holds it.
struct TranscriptAnswer {
    std::optional<std::string> id;
    std::optional<std::string> model;
    std::optional<ProviderTokenCounts> counts;
};

void readAnswer(JSONReader& reader, TranscriptAnswer& answer) {
    answer = {};
    Lines::readMembers(reader, [&](std::string_view name) {
        if (name != "message") {
            reader.skip();
            return;
        }
        Lines::readMembers(reader, [&](std::string_view member) {
            if (member == "id") {
                answer.id = Lines::readText(reader);
            } else if (member == "model") {
                answer.model = Lines::readText(reader);
            } else if (member == "usage") {
                answer.counts = ProviderTokenCounts::read(reader, ProviderTokenCounts::claudeUsage);
            } else {
                reader.skip();
            }
        });
    });
}

/// What each answer of a transcript used. The provider writes an answer's pieces on lines of their own, each
/// with the usage of the whole as it stood by then: the last one counts.
std::vector<ModelUsage> answers(std::string_view contents) {
    std::vector<ModelUsage> found;
    std::unordered_map<std::string, std::size_t> placeByID;
    Lines::findFirst(contents, [&](std::string_view line) {
        TranscriptAnswer answer;
        if (!Lines::isOfType(line, "assistant") ||
            !Lines::readLine(line, [&](JSONReader& reader) { readAnswer(reader, answer); }) ||
            !answer.model || !answer.counts)
            return false;
        auto& usage = answer.counts->usage;
        usage.model = ProviderUsageExtractor::modelID(*answer.model);
        if (answer.id && !answer.id->empty()) {
            const auto [held, isNew] = placeByID.try_emplace(*std::move(answer.id), found.size());
            if (!isNew) {
                found[held->second] = std::move(usage);
                return false;
            }
        }
        found.push_back(std::move(usage));
        return false;
    });
    return found;
}

std::optional<AgentRunUsage> transcriptUsage(std::string_view contents, std::string_view providerID) {
    std::map<std::optional<std::string>, ModelUsage> byModel;
    for (const auto& answer : answers(contents)) {
        auto model = answer.model;
        if (byModel.size() >= maxModels && !byModel.contains(model)) model.reset();
        auto& sum = byModel[model];
        sum.model = model;
        ProviderTokenCounts::add(sum, answer);
    }
    if (byModel.empty()) return std::nullopt;
    AgentRunUsage usage{std::string(providerID), ProviderUsageFormat::claudeResultFrame, {}, {}};
    for (const auto& [model, sum] : byModel) usage.models.push_back(sum);
    return usage;
}

/// The totals in an event's `payload.info`: under `total_token_usage`, or there itself.
std::optional<ProviderTokenCounts> totals(std::string_view line) {
    std::optional<ProviderTokenCounts> nested;
    std::optional<ProviderTokenCounts> direct;
    const auto readInfo = [&](JSONReader& reader) {
        if (reader.kind() != JSONKind::object) {
            reader.skip();
            return;
        }
        const auto text = reader.raw();
        if (!text) return;
        JSONReader own(*text);
        direct = ProviderTokenCounts::read(own, ProviderTokenCounts::codexUsage);
        JSONReader again(*text);
        Lines::readMembers(again, [&](std::string_view name) {
            if (name == "total_token_usage") {
                nested = ProviderTokenCounts::read(again, ProviderTokenCounts::codexUsage);
            } else {
                again.skip();
            }
        });
    };
    const bool isJSON = Lines::readLine(line, [&](JSONReader& reader) {
        nested.reset();
        direct.reset();
        Lines::readMembers(reader, [&](std::string_view name) {
            if (name != "payload") {
                reader.skip();
                return;
            }
            Lines::readMembers(reader, [&](std::string_view member) {
                if (member == "info") {
                    readInfo(reader);
                } else {
                    reader.skip();
                }
            });
        });
    });
    if (!isJSON) return std::nullopt;
    return nested ? nested : direct;
}

std::optional<AgentRunUsage> rolloutUsage(std::string_view contents, std::string_view providerID) {
    std::optional<AgentRunUsage> usage;
    Lines::findLast(contents, [&](std::string_view line) {
        if (!Lines::isOfType(line, "event_msg")) return false;
        const auto counts = totals(line);
        if (!counts) return false;
        if (counts->isComplete)
            usage = {std::string(providerID), ProviderUsageFormat::codexTurnCompleted, {counts->usage}, {}};
        return true;
    });
    return usage;
}

/// The text of `cwd` in the next value, an object.
std::optional<std::string> readDirectory(JSONReader& reader) {
    std::optional<std::string> directory;
    Lines::readMembers(reader, [&](std::string_view name) {
        if (name == "cwd") {
            directory = Lines::readText(reader);
        } else {
            reader.skip();
        }
    });
    return directory;
}

}  // namespace

std::optional<AgentRunUsage> extract(std::string_view contents, std::string_view providerID) {
    switch (ProviderOutputFormatMatrix::sessionLogFormat(providerID)) {
        case ProviderSessionLogFormat::claudeTranscriptJSONL:
            return transcriptUsage(contents, providerID);
        case ProviderSessionLogFormat::codexRolloutJSONL:
            return rolloutUsage(contents, providerID);
        case ProviderSessionLogFormat::unsupported:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> workingDirectory(std::string_view contents, std::string_view providerID) {
    const auto format = ProviderOutputFormatMatrix::sessionLogFormat(providerID);
    if (format == ProviderSessionLogFormat::unsupported) return std::nullopt;
    const bool isRollout = format == ProviderSessionLogFormat::codexRolloutJSONL;
    std::optional<std::string> found;
    Lines::findFirst(contents, [&](std::string_view line) {
        if (isRollout && !Lines::isOfType(line, "session_meta")) return false;
        std::optional<std::string> directory;
        const bool isJSON = Lines::readLine(line, [&](JSONReader& reader) {
            if (!isRollout) {
                directory = readDirectory(reader);
                return;
            }
            directory.reset();
            Lines::readMembers(reader, [&](std::string_view name) {
                if (name == "payload") {
                    directory = readDirectory(reader);
                } else {
                    reader.skip();
                }
            });
        });
        // No path holds a NUL byte.
        if (isJSON && directory && !directory->empty() && directory->find('\0') == std::string::npos)
            found = std::move(directory);
        return found.has_value();
    });
    return found;
}

}  // namespace tarvo::ProviderSessionLogUsage
