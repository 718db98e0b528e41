#include "MCP/Tools/MCPCreationToolLogic.hpp"

#include <fmt/format.h>

#include <algorithm>

#include "MCP/Tools/MCPScopeRefusal.hpp"
#include "MCP/Tools/MCPToolArguments.hpp"
#include "Text/Folding.hpp"
#include "Text/Graphemes.hpp"
#include "Text/URL.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

using namespace MCPCreationToolLogic;

using Admission = Result<MCPCreationAdmission, MCPToolOutcome>;

Admission admitCall(const MCPCreationCall& call, std::optional<std::string> argumentRefusal) {
    return admit({call.name, call.caller, call.governor, call.now, std::move(argumentRefusal)});
}

MCPToolOutcome createSession(const MCPCreationCall& call) {
    const MCPToolArguments arguments(call.arguments);
    const auto workingDirectory = arguments.text("workingDirectory");
    auto refusal = titleRefusal(call.arguments);
    if (!refusal && workingDirectory) refusal = workingDirectoryRefusal(*workingDirectory);
    const auto admission = admitCall(call, std::move(refusal));
    if (!admission) return admission.error();
    if (call.sessions == nullptr) return MCPToolOutcome::unavailable(call.name);
    return respondToCreate(call.name,
                           call.sessions->createSession({admission->workspaceID, admission->provenance,
                                                         arguments.text("title"), workingDirectory}));
}

std::string_view nextStep(MCPOpenedBrowserWindow::RuntimeState runtime) {
    switch (runtime) {
        case MCPOpenedBrowserWindow::RuntimeState::running:
            return "A browser engine is bound to this window. Every browser_* tool accepts this windowId "
                   "now. "
                   "Close it with browser_close_window.";
        case MCPOpenedBrowserWindow::RuntimeState::starting:
            return "The window exists and its browser engine is still starting. Call browser_get_window with "
                   "this windowId until it reports a running engine before issuing navigation or input. "
                   "Close "
                   "it with browser_close_window.";
        case MCPOpenedBrowserWindow::RuntimeState::unavailable:
            break;
    }
    return "The window exists but no browser engine could be started in it, so the other browser_* tools "
           "cannot "
           "drive it yet. Report this to the user rather than retrying; close the empty pane with "
           "browser_close_window.";
}

MCPToolOutcome respondToWindow(const MCPOpenedBrowserWindow& window, bool reused) {
    std::string detail =
        reused ? "Reused the idle browser window already open in this workspace rather than adding another; "
                 "tell the user you used the existing window. "
               : "";
    detail += nextStep(window.runtime);
    auto reply = window.wireForm();
    reply.set("detail", std::move(detail));
    reply.set("reused", reused);
    return MCPToolOutcome::ok(std::move(reply));
}

MCPToolOutcome notCreated(std::string_view tool, std::string_view what) {
    return MCPToolOutcome::error(
        fmt::format("{} could not create the {}. The workspace may no longer be open in TARVO. Nothing was "
                    "created; your creation budget was still spent, so do not retry in a loop.",
                    tool, what));
}

MCPToolOutcome openBrowserWindow(const MCPCreationCall& call) {
    const MCPToolArguments arguments(call.arguments);
    const auto url = arguments.text("url");
    auto refusal = titleRefusal(call.arguments);
    if (!refusal && url && !isNavigableURL(*url)) {
        refusal = "url must be an http or https URL with a host. Refused: " + *url;
    }
    const auto admission = admitCall(call, std::move(refusal));
    if (!admission) return admission.error();
    if (call.browser == nullptr) return MCPToolOutcome::unavailable(call.name);

    const auto open = resolveBrowserOpenTarget(call.browser->browserWindows(admission->workspaceID));
    if (const auto* reuse = std::get_if<MCPBrowserOpenTarget::Reuse>(&open.target)) {
        if (const auto window = call.browser->browserWindow(reuse->windowID)) {
            return respondToWindow(*window, true);
        }
        // Closed since it was listed.
    }
    const auto window = call.browser->openBrowserWindow(
        {admission->workspaceID, admission->provenance, arguments.text("title"), url});
    return window ? respondToWindow(*window, false) : notCreated(call.name, "window");
}

/// What is wrong with the types of the arguments that the tool knows: a title that is no text would make a
/// canvas without one.
std::optional<std::string> typeRefusal(const MCPCreationCall& call) {
    for (const auto& schema : toolSchemas()) {
        if (schema.name != call.name) continue;
        JSONObject known;
        for (const auto& property : schema.input.properties) {
            if (const auto* value = call.arguments.find(property.name)) known.set(property.name, *value);
        }
        return schema.input.refusal(known);
    }
    return std::nullopt;
}

MCPToolOutcome createCanvas(const MCPCreationCall& call) {
    const MCPToolArguments arguments(call.arguments);
    auto refusal = typeRefusal(call);
    if (!refusal) refusal = titleRefusal(call.arguments);
    if (!refusal) refusal = plainTitleRefusal(call.arguments);
    const auto admission = admitCall(call, std::move(refusal));
    if (!admission) return admission.error();
    if (call.canvases == nullptr) return MCPToolOutcome::unavailable(call.name);

    const auto title = arguments.text("title");
    const auto create = [&] {
        const auto made = call.canvases->createCanvas({admission->workspaceID, admission->provenance, title,
                                                       arguments.bool_("attachPreview").value_or(true)});
        if (made) return respondToCreate(call.name, *made);
        return MCPToolOutcome::error(fmt::format(
            "{} made nothing. {} Your creation budget was still spent, so do not retry in a loop.", call.name,
            made.error()));
    };
    const auto found = resolveCanvasCreateTarget(title, call.canvases->canvases(admission->workspaceID));
    return std::visit(overloaded{
                          [&](const MCPTitleResolution::Resolved& resolved) {
                              auto canvas =
                                  call.canvases->canvas(resolved.candidate.id, admission->workspaceID);
                              if (!canvas)
                                  return MCPToolOutcome::error(
                                      fmt::format("{} made nothing. {}", call.name, canvas.error()));
                              // Deleted since it was listed.
                              if (!*canvas) return create();
                              (*canvas)->reused = true;
                              return respondToCreate(call.name, *canvas);
                          },
                          [&](const MCPTitleResolution::Ambiguous& ambiguous) {
                              return MCPToolOutcome::error(MCPTitleMatching::ambiguityMessage(
                                  title.value_or(""), ambiguous.candidates));
                          },
                          [&](const MCPTitleResolution::NotFound&) { return create(); },
                      },
                      found.match);
}

MCPToolOutcome createBit(const MCPCreationCall& call) {
    const MCPToolArguments arguments(call.arguments);
    const auto text = arguments.text("text");
    auto refusal = titleRefusal(call.arguments);
    if (!refusal && text && hasMoreCharactersThan(*text, maxBitTextCharacters)) {
        refusal = fmt::format("text must be at most {} characters.", maxBitTextCharacters);
    }
    const auto admission = admitCall(call, std::move(refusal));
    if (!admission) return admission.error();
    if (call.bits == nullptr) return MCPToolOutcome::unavailable(call.name);
    return respondToCreate(call.name, call.bits->createBit({admission->workspaceID, admission->provenance,
                                                            arguments.text("title"), text}));
}

struct CloseByUUID {
    UUID id;
    UUID scope;
};

Result<CloseByUUID, MCPToolOutcome> decodeCloseByUUID(const MCPCreationCall& call, std::string_view key) {
    const auto scope = MCPScopeRefusal::resolve(call.caller, call.name);
    if (!scope) return failure(scope.error());
    const auto id = MCPToolArguments(call.arguments).uuid(key);
    if (!id) return failure(MCPToolOutcome::error(std::string(key) + " must be a UUID."));
    return CloseByUUID{*id, *scope};
}

struct DeleteCanvas {
    std::string id;
    UUID scope;
};

Result<DeleteCanvas, MCPToolOutcome> decodeDeleteCanvas(const MCPCreationCall& call) {
    const auto scope = MCPScopeRefusal::resolve(call.caller, call.name);
    if (!scope) return failure(scope.error());
    auto id = MCPToolArguments(call.arguments).text("canvasId");
    if (!id) return failure(MCPToolOutcome::error("canvasId must be a canvas id."));
    return DeleteCanvas{*std::move(id), *scope};
}

MCPToolOutcome closeSession(const MCPCreationCall& call) {
    const auto close = decodeCloseByUUID(call, "sessionId");
    if (!close) return close.error();
    if (call.sessions == nullptr) return MCPToolOutcome::unavailable(call.name);
    return respondToClose(call.sessions->closeSession(close->id, close->scope), close->id.text(),
                          close->scope, "session");
}

MCPToolOutcome closeBrowserWindow(const MCPCreationCall& call) {
    const auto close = decodeCloseByUUID(call, "windowId");
    if (!close) return close.error();
    if (call.browser == nullptr) return MCPToolOutcome::unavailable(call.name);
    return respondToClose(call.browser->closeBrowserWindow(close->id, close->scope), close->id.text(),
                          close->scope, "browser window");
}

MCPToolOutcome deleteCanvas(const MCPCreationCall& call) {
    const auto request = decodeDeleteCanvas(call);
    if (!request) return request.error();
    if (call.canvases == nullptr) return MCPToolOutcome::unavailable(call.name);
    const auto outcome = call.canvases->deleteCanvas(request->id, request->scope);
    if (!outcome)
        return MCPToolOutcome::error(
            fmt::format("{} could not delete the canvas {}, which is still there. {}", call.name, request->id,
                        outcome.error()));
    return respondToClose(*outcome, request->id, request->scope, "canvas");
}

struct Tool {
    std::string_view name;
    MCPToolOutcome (*run)(const MCPCreationCall&);
    std::optional<CreatableResource> resource;
    std::string_view inverse;
};

constexpr Tool tools[] = {
    {"session_create", createSession, CreatableResource::session, "session_close"},
    {"session_close", closeSession, std::nullopt, ""},
    {"browser_open_window", openBrowserWindow, CreatableResource::browserWindow, "browser_close_window"},
    {"browser_close_window", closeBrowserWindow, std::nullopt, ""},
    {"canvas_create", createCanvas, CreatableResource::canvas, "canvas_delete"},
    {"canvas_delete", deleteCanvas, std::nullopt, ""},
    // A bit page is a pane and draws on the budget of sessions.
    {"bit_page_create", createBit, CreatableResource::session, "session_close"},
};

const Tool* findTool(std::string_view name) {
    const auto* at =
        std::find_if(std::begin(tools), std::end(tools), [&](const Tool& tool) { return tool.name == name; });
    return at != std::end(tools) ? at : nullptr;
}

}  // namespace

MCPToolOutcome MCPCreationToolLogic::call(const MCPCreationCall& call) {
    const auto* tool = findTool(call.name);
    return tool != nullptr ? tool->run(call) : MCPToolOutcome::unknownTool(call.name);
}

std::optional<CreatableResource> MCPCreationToolLogic::resource(std::string_view createdBy) {
    const auto* tool = findTool(createdBy);
    return tool != nullptr ? tool->resource : std::nullopt;
}

std::optional<std::string_view> MCPCreationToolLogic::inverseTool(std::string_view name) {
    const auto* tool = findTool(name);
    return tool != nullptr && !tool->inverse.empty() ? std::optional(tool->inverse) : std::nullopt;
}

Admission MCPCreationToolLogic::admit(const MCPCreationAttempt& attempt) {
    return admitExternal(attempt, resource(attempt.tool));
}

std::optional<std::string> MCPCreationToolLogic::titleRefusal(const JSONObject& arguments) {
    const auto title = MCPToolArguments(arguments).text("title");
    if (!title || !hasMoreCharactersThan(*title, maxTitleCharacters)) return std::nullopt;
    return fmt::format("title must be at most {} characters.", maxTitleCharacters);
}

std::optional<std::string> MCPCreationToolLogic::plainTitleRefusal(const JSONObject& arguments) {
    const auto title = MCPToolArguments(arguments).text("title").value_or("");
    for (const char32_t c : CodePoints(title)) {
        if (isControl(c) || isLineSeparator(c))
            return "title must not contain control characters or line breaks. Nothing was done.";
    }
    return std::nullopt;
}

std::optional<std::string> MCPCreationToolLogic::workingDirectoryRefusal(std::string_view path) {
    for (const char32_t c : CodePoints(path)) {
        if (c == 0 || isLineSeparator(c)) return "workingDirectory must not contain control characters.";
    }
    if (hasMoreCharactersThan(path, maxWorkingDirectoryCharacters)) {
        return fmt::format("workingDirectory must be at most {} characters.", maxWorkingDirectoryCharacters);
    }
    if (path.starts_with('~')) {
        if (path != "~" && !path.starts_with("~/")) {
            return "workingDirectory must be an absolute path (~user paths are not accepted).";
        }
    } else if (!path.starts_with('/')) {
        return "workingDirectory must be an absolute path.";
    }
    for (auto rest = path; !rest.empty();) {
        const auto end = std::min(rest.find('/'), rest.size());
        if (rest.substr(0, end) == "..") return "workingDirectory must not contain '..' path components.";
        rest.remove_prefix(std::min(end + 1, rest.size()));
    }
    return std::nullopt;
}

bool MCPCreationToolLogic::isNavigableURL(std::string_view text) {
    for (const char32_t c : CodePoints(text)) {
        if (isWhiteSpace(c) || isLineSeparator(c)) return false;
    }
    const auto url = URL::parse(text);
    if (!url || !url->host || url->host->empty()) return false;
    const auto scheme = lowerCased(url->scheme);
    return std::find(navigableSchemes.begin(), navigableSchemes.end(), scheme) != navigableSchemes.end();
}

MCPBrowserOpenTarget MCPCreationToolLogic::resolveBrowserOpenTarget(
    const std::vector<MCPBrowserWindowCandidate>& candidates) {
    for (const auto& candidate : candidates) {
        if (!candidate.url || candidate.url->empty())
            return {MCPBrowserOpenTarget::Reuse{candidate.windowID}};
    }
    return {MCPBrowserOpenTarget::Create{}};
}

MCPTitleResolution MCPCreationToolLogic::resolveCanvasCreateTarget(
    const std::optional<std::string>& title, const std::vector<MCPTitledCandidate>& existing) {
    if (!title || isBlank(*title)) return {MCPTitleResolution::NotFound{}};
    return MCPTitleMatching::resolve(*title, std::nullopt, existing);
}

MCPToolOutcome MCPCreationToolLogic::respondToCreate(std::string_view tool,
                                                     const std::optional<MCPCreatedSurface>& surface) {
    if (!surface) return notCreated(tool, "surface");
    auto reply = surface->wireForm();
    reply.set("reused", surface->reused);
    if (surface->reused) {
        reply.set(
            "detail",
            "A surface with this title already existed in your workspace, so this returned THAT one "
            "instead of creating a second. Build into this id — it is the surface the user is referring "
            "to. Tell them you used the existing one.");
    } else {
        reply.set("detail",
                  fmt::format("Created in the workspace you are scoped to and attributed to you in the "
                              "TARVO UI. Remove it with {}.",
                              inverseTool(tool).value_or("the matching inverse tool")));
    }
    return MCPToolOutcome::ok(std::move(reply));
}

MCPToolOutcome MCPCreationToolLogic::respondToClose(MCPSurfaceCloseOutcome outcome, const std::string& id,
                                                    const UUID& scope, std::string_view what) {
    switch (outcome) {
        case MCPSurfaceCloseOutcome::closed:
            return MCPToolOutcome::ok(
                {{"closed", true},
                 {"id", id},
                 {"workspaceId", scope.text()},
                 {"detail", fmt::format("The {} was closed and its resources released.", what)}});
        case MCPSurfaceCloseOutcome::notFound:
            return MCPToolOutcome::error(fmt::format("No {} with id {} in this app.", what, id));
        case MCPSurfaceCloseOutcome::outOfScope:
            break;
    }
    return MCPToolOutcome::error(fmt::format(
        "This agent is scoped to workspace {} and may not close {} {}, which belongs to another workspace.",
        scope.text(), what, id));
}

}  // namespace tarvo
