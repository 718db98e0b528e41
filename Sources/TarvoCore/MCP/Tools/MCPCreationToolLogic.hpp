#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/CreationLimit.hpp"
#include "MCP/Tools/MCPCreationAdmission.hpp"
#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "MCP/Tools/MCPToolSchema.hpp"

namespace tarvo {

/// One call of a creating or closing tool, with what it may reach. The interfaces that the running host has
/// not supplied are null pointers, and so is the caller when the agent is unknown.
struct MCPCreationCall {
    std::string_view name;
    const JSONObject& arguments;
    const MCPCallerIdentity* caller;
    CreationAdmitting& governor;
    Milliseconds now;
    MCPSessionCreating* sessions;
    MCPBrowserWindowCreating* browser;
    MCPCanvasCreating* canvases;
    MCPBitCreating* bits;
};

/// Opens and closes the visible surfaces of a workspace for an agent: sessions, browser windows, canvases and
/// bit pages. Every creation is budgeted, carries its maker's stamp and names its inverse; asking again for
/// what exists gives what exists.
namespace MCPCreationToolLogic {

inline constexpr std::size_t maxTitleCharacters = 200;
inline constexpr std::size_t maxWorkingDirectoryCharacters = 1024;
inline constexpr std::size_t maxBitTextCharacters = 200'000;
inline constexpr std::array<std::string_view, 2> navigableSchemes{"http", "https"};
/// The tools that spend budget.
inline constexpr std::array<std::string_view, 4> creationToolNames{"session_create", "browser_open_window",
                                                                   "canvas_create", "bit_page_create"};

const std::vector<MCPToolSchema>& toolSchemas();
const MCPToolNames& toolNames();

MCPToolOutcome call(const MCPCreationCall& call);

/// The budget that a tool draws on; nothing for one that creates nothing here.
std::optional<CreatableResource> resource(std::string_view createdBy);
/// The tool that undoes another; nothing for one that has none here.
std::optional<std::string_view> inverseTool(std::string_view tool);

/// `admitExternal` with the budget of one of this unit's tools.
Result<MCPCreationAdmission, MCPToolOutcome> admit(const MCPCreationAttempt& attempt);

// Refusals in words, or nothing. Other units check the same arguments.
std::optional<std::string> titleRefusal(const JSONObject& arguments);
/// A title stands in lists, one to a line: no control characters and no line breaks.
std::optional<std::string> plainTitleRefusal(const JSONObject& arguments);
std::optional<std::string> workingDirectoryRefusal(std::string_view path);

/// A whole http or https URL that has a host and no white space.
bool isNavigableURL(std::string_view text);

/// The first window that shows nothing yet, if there is one.
MCPBrowserOpenTarget resolveBrowserOpenTarget(const std::vector<MCPBrowserWindowCandidate>& candidates);
/// What the title finds among the workspace's canvases; no title finds nothing.
MCPTitleResolution resolveCanvasCreateTarget(const std::optional<std::string>& title,
                                             const std::vector<MCPTitledCandidate>& existing);

MCPToolOutcome respondToCreate(std::string_view tool, const std::optional<MCPCreatedSurface>& surface);
/// `what` is the noun of the surface: "session", "browser window", "canvas".
MCPToolOutcome respondToClose(MCPSurfaceCloseOutcome outcome, const std::string& id, const UUID& scope,
                              std::string_view what);

}  // namespace MCPCreationToolLogic

}  // namespace tarvo
