#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tarvo {

/// Which store a definition was supplied by.
struct DefinitionSource {
    struct Project {
        std::filesystem::path path;
        bool operator==(const Project&) const = default;
    };
    struct Plugin {
        std::string id;
        bool operator==(const Plugin&) const = default;
    };
    struct Global {
        bool operator==(const Global&) const = default;
    };
    struct TarvoAgentHome {
        bool operator==(const TarvoAgentHome&) const = default;
    };
    struct Builtin {
        bool operator==(const Builtin&) const = default;
    };

    std::variant<Project, Plugin, Global, TarvoAgentHome, Builtin> store = Builtin{};

    /// "Project", "Global", "Agent Home", "Plugin", "Built-in".
    [[nodiscard]] std::string_view label() const;
    /// A lower one beats a higher one, from 0 for a project to 4 for what is built in.
    [[nodiscard]] int precedence() const;
    /// The `id` of a plugin, nothing for the other stores.
    [[nodiscard]] std::optional<std::string> pluginID() const;

    bool operator==(const DefinitionSource&) const = default;
};

}  // namespace tarvo
