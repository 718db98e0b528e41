// After one text of settings is laid over another, every leaf has a source and nothing else has; what the
// upper one says is credited to it, and laying it over once more changes nothing. The two texts stand with a
// NUL byte between them.

#include <cstdlib>
#include <set>

#include "Configuration/SettingsMerge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto nul = input.find('\0');
    if (nul == std::string_view::npos) return 0;
    const auto lower = JSONValue::parse(input.substr(0, nul));
    const auto upper = JSONValue::parse(input.substr(nul + 1));
    if (!lower || !upper) return 0;
    constexpr std::size_t tooManyPaths = std::size_t{1} << 20;
    if (SettingsMerge::leafPathBytes(*lower) + SettingsMerge::leafPathBytes(*upper) > tooManyPaths) return 0;

    ResolvedSettings base{*lower, {}};
    for (const auto& path : SettingsMerge::leafPaths(*lower))
        base.provenance.insert_or_assign(path, Provenance{ResolutionTier::personal, std::nullopt, 0});
    const SettingsOverlay overlay{*upper, {ResolutionTier::projectLocal, std::nullopt, 1}};
    const auto merged = SettingsMerge::merge(base, overlay);
    if (SettingsMerge::merge(merged, overlay).values != merged.values) std::abort();

    const auto leaves = SettingsMerge::leafPaths(merged.values);
    const std::set<std::string> paths(leaves.begin(), leaves.end());
    std::set<std::string> sourced;
    for (const auto& [path, provenance] : merged.provenance) {
        if (provenance != overlay.provenance && base.provenance.count(path) == 0) std::abort();
        sourced.insert(path);
    }
    // Where nothing at all is set there may be no source.
    if (sourced != paths && (merged.values != JSONValue(JSONObject{}) || !sourced.empty())) std::abort();
    return 0;
}
