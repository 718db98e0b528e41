#include "MCP/Tools/MCPToolSchema.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "Text/Graphemes.hpp"

namespace tarvo {
namespace {

JSONArray texts(const std::vector<std::string>& list) {
    return {list.begin(), list.end()};
}

bool isOfType(const JSONValue& value, std::string_view type) {
    if (type == "string") return value.kind() == JSONKind::string;
    if (type == "array") return value.kind() == JSONKind::array;
    if (type == "object") return value.kind() == JSONKind::object;
    if (type == "boolean") return value.kind() == JSONKind::boolean;
    return value.kind() == JSONKind::number;
}

}  // namespace

JSONObject MCPToolInputSchema::jsonObject() const {
    JSONObject members;
    for (const auto& property : properties) {
        JSONObject schema{{"type", property.type}, {"description", property.description}};
        if (!property.allowedValues.empty()) schema.set("enum", texts(property.allowedValues));
        members.set(property.name, std::move(schema));
    }
    JSONObject object{{"type", "object"}, {"properties", std::move(members)}};
    if (!required.empty()) object.set("required", texts(required));
    return object;
}

std::optional<std::string> MCPToolInputSchema::refusal(const JSONObject& arguments) const {
    for (const auto& [name, value] : arguments) {
        const auto property = std::find_if(properties.begin(), properties.end(),
                                           [&, &key = name](const auto& each) { return each.name == key; });
        if (property == properties.end()) {
            std::vector<std::string> known;
            for (const auto& each : properties) known.push_back(each.name);
            return fmt::format("There is no argument {}; those of this tool are {}. Nothing was done.",
                               prefixOfCharacters(name, 64), fmt::join(known, ", "));
        }
        if (!value.isNull() && !isOfType(value, property->type))
            return fmt::format("{} must be of type {}. Nothing was done.", name, property->type);
    }
    return std::nullopt;
}

MCPToolSchema MCPToolSchema::ofTool(std::string name, MCPToolSideEffect sideEffects, std::string description,
                                    MCPToolInputSchema input) {
    MCPToolSchema schema;
    schema.name = name;
    schema.description = std::move(description);
    schema.input = std::move(input);
    schema.requiredCapability = std::move(name);
    schema.sideEffects = sideEffects;
    return schema;
}

MCPToolNames namesOf(const std::vector<MCPToolSchema>& schemas) {
    MCPToolNames names;
    for (const auto& schema : schemas) names.insert(schema.name);
    return names;
}

std::optional<std::string> argumentRefusal(const std::vector<MCPToolSchema>& schemas, std::string_view tool,
                                           const JSONObject& arguments) {
    for (const auto& schema : schemas) {
        if (schema.name == tool) return schema.input.refusal(arguments);
    }
    return std::nullopt;
}

}  // namespace tarvo
