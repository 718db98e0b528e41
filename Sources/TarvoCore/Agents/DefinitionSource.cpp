#include "Agents/DefinitionSource.hpp"

#include "Platform/Result.hpp"

namespace tarvo {
namespace {

struct Standing {
    std::string_view label;
    int precedence;
};

Standing standingOf(const DefinitionSource& source) {
    return std::visit(overloaded{
                          [](const DefinitionSource::Project&) {
                              return Standing{"Project", 0};
                          },
                          [](DefinitionSource::Global) {
                              return Standing{"Global", 1};
                          },
                          [](DefinitionSource::TarvoAgentHome) {
                              return Standing{"Agent Home", 2};
                          },
                          [](const DefinitionSource::Plugin&) {
                              return Standing{"Plugin", 3};
                          },
                          [](DefinitionSource::Builtin) {
                              return Standing{"Built-in", 4};
                          },
                      },
                      source.store);
}

}  // namespace

std::string_view DefinitionSource::label() const {
    return standingOf(*this).label;
}

int DefinitionSource::precedence() const {
    return standingOf(*this).precedence;
}

std::optional<std::string> DefinitionSource::pluginID() const {
    const auto* plugin = std::get_if<Plugin>(&store);
    return plugin != nullptr ? std::optional(plugin->id) : std::nullopt;
}

}  // namespace tarvo
