#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <map>

#include "CanvasCommands.hpp"
#include "CanvasPrinting.hpp"
#include "Commands.hpp"
#include "Printing.hpp"
#include "StoppedCanvases.hpp"
#include "TarvoHost/HostOwnFiles.hpp"

#include "Canvas/CanvasSVG.hpp"
#include "Canvas/Events/CanvasEventLine.hpp"
#include "Platform/Files.hpp"

namespace tarvo::commands {
namespace {

using printing::plain;

/// A picture is for people to look at; nothing of it is left out.
constexpr std::size_t maxPictureBytes = std::size_t{256} << 20;

void print(const std::vector<CanvasSurveyListing>& listings, bool json) {
    if (json) return printing::line(encodeJSON(listings, {.pretty = true}));
    std::vector<std::vector<std::string>> rows;
    for (const auto& each : listings) {
        rows.push_back({plain(each.title), plain(each.workspaceName), std::string(wireWord(each.engine)),
                        std::to_string(each.revision), std::to_string(each.elementCount), each.state,
                        plain(each.id)});
    }
    printing::table({"TITLE", "WORKSPACE", "ENGINE", "REVISION", "ELEMENTS", "STATE", "ID"}, rows,
                    "There are no canvases.");
    for (const auto& each : listings) {
        if (!each.trouble.empty()) printing::line("! " + plain("\"" + each.title + "\": " + each.trouble));
    }
}

}  // namespace

int listCanvases(const HostPaths& paths, bool json) {
    const auto host = OperatorClient(paths).ask<std::vector<CanvasSurveyListing>>({.operation = "canvases"});
    if (host) {
        print(*host, json);
        return succeeded;
    }
    if (!host.error().isHostMissing) return printing::report(host.error());
    return withStoppedCanvases(paths, CanvasAccess::read, [&](const CanvasCatalogue& catalogue) {
        std::vector<CanvasSurveyListing> listings;
        for (const auto& canvas : catalogue.canvases())
            listings.push_back(CanvasSurvey::of(catalogue, canvas).listing());
        print(listings, json);
        return succeeded;
    });
}

int showCanvas(const HostPaths& paths, const CanvasShowOptions& options) {
    const auto work = [&](const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas) {
        const auto survey = CanvasSurvey::of(catalogue, canvas);
        const auto undoable = CanvasUndoableTransaction::of(catalogue.root(), canvas, survey.projection);
        if (options.json) {
            printing::line(encodeJSON(CanvasPortrait::of(survey, undoable), {.pretty = true}));
        } else {
            printing::canvas(survey, undoable, options.all);
        }
        if (!survey.trouble.empty()) printing::error(survey.trouble);
        if (survey.stop) printing::error(survey.stop->description());
        if (survey.isFromScene) printing::error(survey.sceneNotice());
        return survey.condition == CanvasCondition::unreadable ? failed : succeeded;
    };
    return withStoppedCanvas(paths, CanvasAccess::read, options.which.canvas, options.which.workspace, work);
}

int printCanvasLog(const HostPaths& paths, const CanvasLogOptions& options) {
    const auto print = [&](const CanvasEvent& event) {
        if (!options.json) return printing::event(event);
        // It was read from a line, so it makes one.
        printing::line(CanvasEventLine::encoding(event)->bytes);
    };
    const auto work = [&](const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas) {
        const CanvasChronicle::Range range{options.fromSeq.value_or(1), options.withArchive};
        std::deque<CanvasEvent> newest;
        std::size_t count = 0;
        const auto take = [&](CanvasEvent&& event) {
            ++count;
            if (options.limit == 0 || (options.fromSeq && count <= options.limit)) return print(event);
            if (options.fromSeq) return;
            newest.push_back(std::move(event));
            if (newest.size() > options.limit) newest.pop_front();
        };
        const auto troubles = CanvasChronicle::read(catalogue.root(), canvas, range, take);
        for (const auto& event : newest) print(event);
        if (count == 0 && !options.json)
            printing::line(options.fromSeq
                               ? fmt::format("No event from {} on is on record.", *options.fromSeq)
                               : std::string("No event is on record."));
        for (const auto& trouble : troubles) printing::error(trouble);
        return troubles.empty() ? succeeded : failed;
    };
    return withStoppedCanvas(paths, CanvasAccess::read, options.which.canvas, options.which.workspace, work);
}

int exportCanvas(const HostPaths& paths, const CanvasExportOptions& options) {
    const auto refuse = [](const std::string& words) {
        printing::error(words);
        return failed;
    };
    const auto work = [&](const CanvasCatalogue& catalogue, const CanvasOnDisk& canvas) {
        const auto survey = CanvasSurvey::of(catalogue, canvas);
        const auto scene = survey.scene();
        if (!scene) return refuse(scene.error());
        const auto text =
            options.asSVG ? CanvasSVG::text(*scene, {.byteLimit = maxPictureBytes}) : scene->encoded();
        if (!text) return refuse("The canvas holds a number that is not finite, which no scene file can.");
        if (survey.isFromScene) {
            printing::error(survey.sceneNotice());
        } else if (survey.stop) {
            printing::error("What could be verified is exported: " + survey.stop->description());
        }
        if (options.file == "-") {
            fmt::print("{}{}", *text, text->ends_with('\n') ? "" : "\n");
            return succeeded;
        }
        if (isAmongOwnFiles(options.file, paths))
            return refuse(options.file.native() +
                          " is among this host's own files, and not written. Choose another place.");
        std::error_code failedLook;
        const auto kind = std::filesystem::symlink_status(options.file, failedLook).type();
        if (kind != std::filesystem::file_type::not_found && !options.replaces)
            return refuse(options.file.native() + " is there already; --force replaces it");
        // A new file takes the place of the old one: that would be the end of a device or a link.
        if (kind != std::filesystem::file_type::not_found && kind != std::filesystem::file_type::regular)
            return refuse(options.file.native() +
                          " is no plain file, and not replaced. Write to - and redirect.");
        const auto written = writeFileAtomically(std::filesystem::absolute(options.file), *text);
        if (!written) return refuse(written.error().message());
        const auto what = survey.isFromScene ? "as its scene file has it"
                                             : fmt::format("at revision {}", survey.projection.upToSeq);
        printing::line(
            fmt::format("\"{}\" {} is in {}", plain(canvas.name.title), what, plain(options.file.native())));
        return succeeded;
    };
    return withStoppedCanvas(paths, CanvasAccess::read, options.which.canvas, options.which.workspace, work);
}

}  // namespace tarvo::commands
