#include "Mesh/CascadeExtensionV1.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

/// A number cut towards zero, when it lies within 0 and `max`. The test is made before the conversion, which
/// a number that is not finite or beyond 64 bits would not survive.
std::optional<std::int64_t> wholeUpTo(double number, std::int64_t max) {
    const double cut = std::trunc(number);
    if (!(cut >= 0 && cut <= static_cast<double>(max))) return std::nullopt;
    return static_cast<std::int64_t>(cut);
}

std::optional<double> numberMember(const JSONValue& object, std::string_view key) {
    const auto* member = object[key];
    return member != nullptr ? member->doubleValue() : std::nullopt;
}

/// The text of a member; null for one that is missing, empty or no text.
const std::string* fullTextMember(const JSONValue& object, std::string_view key) {
    const auto* member = object[key];
    const auto* text = member != nullptr ? member->stringValue() : nullptr;
    return text != nullptr && !text->empty() ? text : nullptr;
}

Result<CascadeTreeBudget, SchemaViolation> decodeBudget(const JSONValue* budget) {
    const auto runs = budget != nullptr ? numberMember(*budget, "runs") : std::nullopt;
    const auto credits = budget != nullptr ? numberMember(*budget, "credits") : std::nullopt;
    if (!runs || !credits) return failure(SchemaViolation{"treeBudgetRemaining missing runs/credits"});
    const auto wholeRuns = wholeUpTo(*runs, CascadeTreeBudget::maxRuns);
    const auto wholeCredits = wholeUpTo(*credits, CascadeTreeBudget::maxCredits);
    if (!wholeRuns || !wholeCredits) return failure(SchemaViolation{"treeBudgetRemaining out of range"});
    return CascadeTreeBudget{*wholeRuns, *wholeCredits};
}

Result<std::vector<std::string>, SchemaViolation> decodeHostPath(const JSONValue* path) {
    const auto* entries = path != nullptr ? path->arrayValue() : nullptr;
    if (entries == nullptr) return failure(SchemaViolation{"hostPath missing"});
    if (entries->empty() || entries->size() > CascadeExtensionV1::maxHostPath)
        return failure(SchemaViolation{"hostPath must hold 1...64 entries"});
    std::vector<std::string> hosts;
    for (const auto& entry : *entries) {
        const auto* host = entry.stringValue();
        if (host == nullptr) return failure(SchemaViolation{"hostPath entries must be strings"});
        hosts.push_back(*host);
    }
    return hosts;
}

}  // namespace

CascadeTreeBudget CascadeTreeBudget::combined(const CascadeTreeBudget& withClaim) const {
    return {std::min(runs, withClaim.runs), std::min(credits, withClaim.credits)};
}

CascadeTreeBudget CascadeTreeBudget::spendingOneRun(std::int64_t creditsSpent) const {
    const auto less = [](std::int64_t from, std::int64_t spent) {
        std::int64_t left = 0;
        if (__builtin_sub_overflow(from, spent, &left))
            return spent > 0 ? std::int64_t{0} : std::numeric_limits<std::int64_t>::max();
        return std::max<std::int64_t>(left, 0);
    };
    return {less(runs, 1), less(credits, creditsSpent)};
}

bool CascadeTreeBudget::isExhausted() const {
    return runs <= 0 || credits <= 0;
}

Result<CascadeExtensionV1, SchemaViolation> CascadeExtensionV1::decode(const JSONValue& payload) {
    if (payload.objectValue() == nullptr) return failure(SchemaViolation{"not an object"});
    const auto depth = numberMember(payload, "triggerDepth");
    if (!depth) return failure(SchemaViolation{"triggerDepth missing or not an integer"});
    const auto wholeDepth = wholeUpTo(*depth, maxDepth);
    if (!wholeDepth) return failure(SchemaViolation{"triggerDepth out of range 0...64"});
    const auto* root = fullTextMember(payload, "rootTriggerId");
    if (root == nullptr) return failure(SchemaViolation{"rootTriggerId missing"});
    const auto budget = decodeBudget(payload["treeBudgetRemaining"]);
    if (!budget) return failure(budget.error());
    const auto* origin = fullTextMember(payload, "originHost");
    if (origin == nullptr || hasMoreCharactersThan(*origin, maxOriginHost))
        return failure(SchemaViolation{"originHost missing or too long"});
    auto path = decodeHostPath(payload["hostPath"]);
    if (!path) return failure(path.error());
    return CascadeExtensionV1{*wholeDepth, *root, *budget, *origin, *std::move(path)};
}

CascadeExtensionV1 CascadeExtensionV1::forwarding(std::string_view appendingHost, std::int64_t depth,
                                                  const CascadeTreeBudget& budget) const {
    auto next = *this;
    next.triggerDepth = depth;
    next.treeBudgetRemaining = budget;
    if (next.hostPath.size() < maxHostPath) next.hostPath.emplace_back(appendingHost);
    return next;
}

bool CascadeExtensionV1::suspectsSelfLoop(const std::set<std::string>& ourHosts) const {
    return ourHosts.contains(originHost) ||
           std::any_of(hostPath.begin(), hostPath.end(),
                       [&](const std::string& host) { return ourHosts.contains(host); });
}

}  // namespace tarvo
