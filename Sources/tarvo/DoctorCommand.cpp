#include <fmt/format.h>

#include <algorithm>

#include "Commands.hpp"
#include "JSON/JSONCodec.hpp"
#include "Platform/Time.hpp"
#include "Printing.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

/// The member at a leaf path. A "." within a key is not told apart from one between keys, so each way of
/// reading the path is tried.
const JSONValue* leaf(const JSONValue& value, std::string_view path) {
    const auto* object = value.objectValue();
    if (object == nullptr) return nullptr;
    if (const auto* whole = object->find(path)) return whole;
    for (auto dot = path.find('.'); dot != std::string_view::npos; dot = path.find('.', dot + 1)) {
        const auto* member = object->find(path.substr(0, dot));
        if (member == nullptr) continue;
        if (const auto* found = leaf(*member, path.substr(dot + 1))) return found;
    }
    return nullptr;
}

void printSettings(const ProviderResolvedInput& input) {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [path, provenance] : input.settingsProvenance) {
        const auto* value = path.empty() ? &input.settings : leaf(input.settings, path);
        std::string text;
        JSONWriter writer(text);
        if (value != nullptr) writer.value(*value);
        rows.push_back({plain(path), plain(text), provenance.tierLabel,
                        provenance.sourcePath ? plain(*provenance.sourcePath) : "(injected)"});
    }
    printing::line("");
    printing::table({"SETTING", "VALUE", "LAYER", "FROM"}, rows, "No settings.");
}

}  // namespace

int doctor(const HostPaths& paths, const DoctorOptions& options) {
    const auto materializer = projectMaterializer(paths, options.project);
    const auto input = materializer.resolve(std::filesystem::current_path());
    std::optional<std::vector<MaterializationPlan>> plans;
    if (options.showsPlan) {
        auto made = materializer.plans(input);
        if (!made) {
            printing::error(plain(made.error()));
            return failed;
        }
        plans = *std::move(made);
    }
    if (options.json) {
        const auto now = iso8601Seconds(SystemClock().now());
        printing::line(FennimarkProviderMaterializer::doctorJSON(input, plans, now));
    } else {
        printing::lines(FennimarkProviderMaterializer::doctorReport(input, plans));
        if (options.showsSettings) printSettings(input);
    }
    const auto unreadable = materializer.sources(input).unreadable();
    for (const auto& line : unreadable) printing::error(plain(line));
    if (const auto refusal = materializer.refusal(input.projectRoot)) printing::error(plain(*refusal));
    const bool isSound = std::none_of(input.diagnostics.begin(), input.diagnostics.end(),
                                      [](const auto& diagnostic) { return diagnostic.severity == "error"; });
    return isSound && unreadable.empty() ? succeeded : failed;
}

}  // namespace tarvo::commands
