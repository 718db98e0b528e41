#include <algorithm>
#include <cctype>
#include <optional>

#include "Commands.hpp"
#include "Platform/ExecutableSearch.hpp"
#include "Printing.hpp"
#include "Text/UTF8.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

/// From wherever it is run later, the same file is meant.
std::optional<std::filesystem::path> given(const std::filesystem::path& path) {
    if (path.empty()) return std::nullopt;
    return std::filesystem::absolute(path).lexically_normal();
}

}  // namespace

std::string emitScriptProblem(const std::string& path) {
    const auto program = given(path);
    if (!program || !isExecutableFile(*program)) return "'" + plain(path) + "' is no program that can be run";
    // Providers hand it to a shell, or a person copies it into a configuration file, as it is.
    constexpr std::string_view plainSigns = "/._-+@%,:=";
    const auto isPlain = [&](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte >= 0x80 || std::isalnum(byte) != 0 || plainSigns.find(c) != std::string_view::npos;
    };
    const auto& text = program->native();
    if (isValidUTF8(text) && std::all_of(text.begin(), text.end(), isPlain)) return {};
    return "'" + plain(text) +
           "' has a blank or a sign in it that a shell would take apart; give it a plain path";
}

ProjectMaterializer projectMaterializer(const HostPaths& paths, const ProjectOptions& options) {
    const auto emitScript = given(options.emitScript);
    return ProjectMaterializer(
        {.home = paths.home,
         .orgLayerRoot = given(options.orgLayer),
         .builtinDefaultsRoot = given(options.builtinLayer),
         .emitScriptPath = emitScript ? std::optional(emitScript->native()) : std::nullopt,
         .options = {.preferSymlinks = options.prefersSymlinks}});
}

}  // namespace tarvo::commands
