#include <algorithm>

#include "Mesh/ProviderOutput.hpp"
#include "Mesh/ProviderOutputLines.hpp"
#include "Mesh/ProviderTokenCounts.hpp"
#include "Platform/ASCII.hpp"

namespace tarvo::ProviderUsageExtractor {
namespace {

namespace Lines = ProviderOutputLines;

/// No run uses as many models; a list that names more is not believed.
constexpr std::size_t maxModels = 256;

struct ResultFrame {
    std::optional<double> cost;
    /// Nothing when there is no breakdown by model.
    std::optional<std::vector<ModelUsage>> models;
    std::optional<ModelUsage> total;
    bool isBelieved = true;
};

void readModels(JSONReader& reader, ResultFrame& frame) {
    if (reader.kind() != JSONKind::object) {
        reader.skip();
        return;
    }
    auto& models = frame.models.emplace();
    Lines::readMembers(reader, [&](std::string_view name) {
        auto model = modelID(name);
        auto counts = ProviderTokenCounts::read(reader, ProviderTokenCounts::claudeModelUsage);
        if (!counts) return;
        if (models.size() == maxModels) {
            frame.isBelieved = false;
            return;
        }
        counts->usage.model = std::move(model);
        models.push_back(std::move(counts->usage));
    });
    std::stable_sort(models.begin(), models.end(),
                     [](const ModelUsage& a, const ModelUsage& b) { return a.model < b.model; });
}

std::optional<AgentRunUsage> lastResult(std::string_view output, std::string_view providerID) {
    std::optional<AgentRunUsage> usage;
    Lines::findLast(output, [&](std::string_view line) {
        if (!Lines::isOfType(line, "result")) return false;
        ResultFrame frame;
        const bool isJSON = Lines::readLine(line, [&](JSONReader& reader) {
            frame = {};
            Lines::readMembers(reader, [&](std::string_view name) {
                if (name == "total_cost_usd") {
                    frame.cost = readProviderCost(reader);
                } else if (name == "modelUsage") {
                    readModels(reader, frame);
                } else if (name == "usage") {
                    const auto counts = ProviderTokenCounts::read(reader, ProviderTokenCounts::claudeUsage);
                    frame.total = counts ? std::optional(counts->usage) : std::nullopt;
                } else {
                    reader.skip();
                }
            });
        });
        if (!isJSON) return false;
        if (!frame.isBelieved || (!frame.cost && !frame.models && !frame.total)) return true;
        usage.emplace();
        usage->providerID = providerID;
        usage->format = ProviderUsageFormat::claudeResultFrame;
        usage->reportedCostUSD = frame.cost;
        if (frame.models) {
            usage->models = *std::move(frame.models);
        } else if (frame.total) {
            usage->models = {*frame.total};
        }
        return true;
    });
    return usage;
}

std::optional<AgentRunUsage> lastTurn(std::string_view output, std::string_view providerID) {
    std::optional<AgentRunUsage> usage;
    Lines::findLast(output, [&](std::string_view line) {
        if (!Lines::isOfType(line, "turn.completed")) return false;
        std::optional<ProviderTokenCounts> counts;
        const bool isJSON = Lines::readLine(line, [&](JSONReader& reader) {
            counts.reset();
            Lines::readMembers(reader, [&](std::string_view name) {
                if (name == "usage") {
                    counts = ProviderTokenCounts::read(reader, ProviderTokenCounts::codexUsage);
                } else {
                    reader.skip();
                }
            });
        });
        if (!isJSON) return false;
        if (counts && counts->isWhole)
            usage = {std::string(providerID), ProviderUsageFormat::codexTurnCompleted, {counts->usage}, {}};
        return true;
    });
    return usage;
}

}  // namespace

std::optional<AgentRunUsage> extract(std::string_view standardOutput, std::string_view providerID) {
    switch (ProviderOutputFormatMatrix::usageFormat(providerID)) {
        case ProviderUsageFormat::claudeResultFrame:
            return lastResult(standardOutput, providerID);
        case ProviderUsageFormat::codexTurnCompleted:
            return lastTurn(standardOutput, providerID);
        case ProviderUsageFormat::unreported:
            break;
    }
    return std::nullopt;
}

std::optional<std::string> modelID(std::string_view named) {
    constexpr std::size_t maxLength = 128;
    constexpr std::string_view marks = "._:-[]/ ";
    const auto isAllowed = [&](char c) {
        return isLetter(c) || isDigit(c) || marks.find(c) != std::string_view::npos;
    };
    if (named.empty() || named.size() > maxLength || !std::all_of(named.begin(), named.end(), isAllowed))
        return std::nullopt;
    return std::string(named);
}

}  // namespace tarvo::ProviderUsageExtractor
