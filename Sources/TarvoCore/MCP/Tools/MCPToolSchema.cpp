#include "MCP/Tools/MCPToolSchema.hpp"

namespace tarvo {
namespace {

JSONArray texts(const std::vector<std::string>& list) {
    return {list.begin(), list.end()};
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

}  // namespace tarvo
