#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "Canvas/Events/CanvasRole.hpp"
#include "TarvoHost/HostPaths.hpp"

/// The operator's commands on canvases, as those of Commands.hpp. A canvas is named by its id or its title;
/// an empty workspace leaves it open in which it is.
namespace tarvo::commands {

struct CanvasChoice {
    std::string canvas;
    std::string workspace;
};

// These read the files of a stopped host and change none of them.

/// Asks a host that runs.
int listCanvases(const HostPaths& paths, bool json);

struct CanvasShowOptions {
    CanvasChoice which;
    bool json = false;
    /// All elements, not only the first ones.
    bool all = false;
};
int showCanvas(const HostPaths& paths, const CanvasShowOptions& options);

struct CanvasLogOptions {
    CanvasChoice which;
    bool json = false;
    bool withArchive = false;
    std::optional<std::int64_t> fromSeq;
    /// With a first event the ones from there on, else the newest; 0 for all.
    std::size_t limit = 0;
};
/// Fails when a part of the log could not be read.
int printCanvasLog(const HostPaths& paths, const CanvasLogOptions& options);

/// An empty canvas means all. Fails on damage.
int verifyCanvases(const HostPaths& paths, const CanvasChoice& which, bool json);

struct CanvasExportOptions {
    CanvasChoice which;
    /// "-" is standard output.
    std::filesystem::path file;
    bool asSVG = false;
    bool replaces = false;
};
int exportCanvas(const HostPaths& paths, const CanvasExportOptions& options);

// These change the files of a stopped host.

int recoverCanvas(const HostPaths& paths, const CanvasChoice& which, bool assumesYes);
/// An empty transaction is the newest of a person or an agent that is not undone.
int undoOnCanvas(const HostPaths& paths, const CanvasChoice& which, const std::string& transaction);

struct CanvasMigrateOptions {
    std::string workspace;
    bool all = false;
    bool isDryRun = false;
};
int migrateCanvases(const HostPaths& paths, const CanvasMigrateOptions& options);
int rollBackCanvases(const HostPaths& paths, const std::string& workspace, bool assumesYes);
int restoreCanvases(const HostPaths& paths, const std::string& workspace, bool assumesYes);

// These need a host that runs.

int grantOnCanvas(const HostPaths& paths, const CanvasChoice& which, const std::string& agent,
                  CanvasRole role);
int listProposals(const HostPaths& paths, const CanvasChoice& which, bool json);
int decideProposal(const HostPaths& paths, const CanvasChoice& which, const std::string& proposal,
                   bool approve);
/// An empty agent is all of them.
int pauseOnCanvases(const HostPaths& paths, const std::string& agent, bool pauses);

}  // namespace tarvo::commands
