#include <fmt/format.h>

#include "Commands.hpp"
#include "Confirmation.hpp"
#include "Printing.hpp"
#include "TarvoHost/ProjectMaterializer.hpp"
#include "TarvoHost/ProjectScaffolder.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

/// Where the folder goes: what was asked for, else the root of the project that we stand in.
std::filesystem::path targetDirectory(const HostPaths& paths, const InitOptions& options) {
    if (options.isPersonal) return paths.home;
    if (!options.directory.empty()) return std::filesystem::absolute(options.directory);
    return ProjectMaterializer({.home = paths.home}).projectRoot(std::filesystem::current_path());
}

}  // namespace

int init(const HostPaths& paths, const InitOptions& options) {
    const auto target = targetDirectory(paths, options);
    if (!options.isPersonal) {
        if (const auto refusal = ProjectMaterializer({.home = paths.home}).refusal(target)) {
            printing::error(plain(*refusal));
            printing::error(
                "To set up your personal layer, which every project of yours sees: tarvo init --personal");
            return failed;
        }
    }
    const auto root = RootDirectory::open(target);
    if (!root) {
        printing::error(plain(root.error().message()));
        return failed;
    }
    const ProjectScaffolder scaffolder(*root);
    const auto survey = scaffolder.survey();
    if (!survey) {
        printing::error(plain(survey.error()));
        return failed;
    }
    const auto folder = plain((root->path() / FennimarkScaffold::directoryName).native());
    for (const auto& warning : survey->warnings) printing::error(plain(warning));
    if (survey->missing.empty()) {
        printing::line(folder + " is complete; nothing was changed.");
        return succeeded;
    }
    if (survey->exists && !options.assumesYes) {
        const auto lacking = fmt::format("{} exists and lacks {}.", folder, fmt::join(survey->missing, ", "));
        switch (ask(lacking + " Add them? What exists stays as it is.")) {
            case Answer::yes:
                break;
            case Answer::no:
                printing::line("Nothing was changed.");
                return failed;
            case Answer::nobodyToAsk:
                printing::error(lacking + " To add them, leaving what exists as it is: tarvo init --yes");
                return failed;
        }
    }
    if (const auto made = scaffolder.create(*survey); !made) {
        printing::error(plain(made.error()));
        return failed;
    }
    for (const auto& name : survey->missing) printing::line("created " + name);
    return succeeded;
}

}  // namespace tarvo::commands
