// Any text gives an agent and a skill that can be judged; keys and values lie within one line each, and what
// follows a header is the body to the byte.

#include <cstdlib>

#include "Agents/AgentDefinition.hpp"
#include "Agents/DefinitionRules.hpp"
#include "Agents/Frontmatter.hpp"
#include "Agents/SkillDefinition.hpp"
#include "Platform/Result.hpp"

namespace {

bool isOneLine(std::string_view text) {
    return text.find('\n') == std::string_view::npos;
}

void expect(bool law) {
    if (!law) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tarvo;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto [fields, body] = Frontmatter::parse(text);
    expect(text.ends_with(body));
    for (const auto& [key, value] : fields) {
        expect(!key.empty() && isOneLine(key) && key.find(':') == std::string_view::npos);
        std::visit(overloaded{[](FrontmatterValue::Scalar scalar) { expect(isOneLine(scalar.text)); },
                              [](const FrontmatterValue::List& list) {
                                  for (const auto item : list.items) expect(isOneLine(item));
                              },
                              [](const FrontmatterValue::Map& map) {
                                  expect(!map.entries.empty());
                                  for (const auto& [name, entry] : map.entries)
                                      expect(!name.empty() && isOneLine(name) && isOneLine(entry));
                              }},
                   value.form);
    }
    const auto behindHeader = "---\n---\n" + std::string(text);
    expect(Frontmatter::parse(behindHeader) == Frontmatter{{}, text});

    const auto agent = AgentDefinition::parse("/agents/a.md", text, {});
    const auto skill = SkillDefinition::parse("/skills/a/SKILL.md", text, {});
    expect(agent.tools.has_value() == fields.contains("tools"));
    expect(agent.name == skill.name && agent.systemPrompt == skill.body);
    expect(!agent.isValid() || DefinitionRules::matchesNamePattern(agent.name));
    expect(!skill.isValid() || skill.name == "a");
    return 0;
}
