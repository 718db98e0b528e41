// However settings look, after any number of runs every hook point has exactly one entry of ours, the last of
// its event, the person's own entries stand before it in their order, and all else in the file is as it was.
// The input is the text of a settings file.

#include <algorithm>
#include <cstdlib>
#include <string>

#include "Providers/ClaudeCodeMaterializer.hpp"
#include "Providers/InMemoryFileSnapshot.hpp"
#include "Providers/ProviderHooks.hpp"

namespace {

using namespace tarvo;

const std::filesystem::path settingsFile = "/p/.claude/settings.json";

void require(bool condition) {
    if (!condition) std::abort();
}

/// The text that the plan writes; nothing when it refuses.
std::optional<std::string> planned(const std::string& text, const std::string& script) {
    ProviderResolvedInput input;
    input.projectRoot = "/p";
    InMemoryFileSnapshot disk;
    disk.files[settingsFile] = text;
    const auto plan = ClaudeCodeMaterializer::plan(input, disk, {}, script);
    require(plan.operations.size() + plan.notes.size() == 1);
    if (plan.operations.empty()) return std::nullopt;
    return std::get<PlannedFileOperation::WriteFile>(plan.operations.front().step).contents;
}

/// Told without the product's own rule, as a person would look for it.
bool isOurs(const JSONValue& entry) {
    const auto hasTag = [](const JSONValue& value) {
        const auto* message = value["statusMessage"];
        return message != nullptr && *message == JSONValue("fennimark-managed");
    };
    const auto* hooks = entry["hooks"];
    return hasTag(entry) || (hooks != nullptr && hooks->arrayValue() != nullptr &&
                             std::any_of(hooks->arrayValue()->begin(), hooks->arrayValue()->end(), hasTag));
}

JSONArray othersOf(const JSONValue* entries) {
    JSONArray others;
    if (entries == nullptr || entries->arrayValue() == nullptr) return others;
    for (const auto& entry : *entries->arrayValue()) {
        if (!isOurs(entry)) others.push_back(entry);
    }
    return others;
}

void check(const JSONObject& before, const JSONObject& after, const JSONObject& block) {
    for (const auto& [key, value] : before)
        require(key == "hooks" || (after.contains(key) && *after.find(key) == value));
    const auto& events = *after.find("hooks")->objectValue();
    const auto* hooks = before.find("hooks");
    const JSONValue none = JSONObject{};
    if (hooks == nullptr) hooks = &none;
    for (const auto& [event, entries] : events) {
        auto expected = othersOf((*hooks)[event]);
        if (const auto* managed = block.find(event)) expected.push_back(managed->arrayValue()->front());
        require(!expected.empty() && entries == JSONValue(expected));
    }
    for (const auto& [event, managed] : block) require(events.contains(event));
    if (hooks->objectValue() == nullptr) return;
    for (const auto& [event, entries] : *hooks->objectValue())
        require(events.contains(event) || othersOf(&entries).empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    const auto once = planned(text, "/older/emit");
    if (!once) return 0;
    const auto before = JSONValue::parse(text);
    const auto after = JSONValue::parse(*once);
    require(before && after && before->objectValue() != nullptr && after->objectValue() != nullptr);
    check(*before->objectValue(), *after->objectValue(), ProviderHooks::claudeHooksBlock("/older/emit"));

    const auto twice = planned(*once, "/emit");
    require(twice.has_value());
    check(*before->objectValue(), *JSONValue::parse(*twice)->objectValue(),
          ProviderHooks::claudeHooksBlock("/emit"));
    require(planned(*twice, "/emit") == twice);
    return 0;
}
