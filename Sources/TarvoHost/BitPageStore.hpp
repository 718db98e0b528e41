#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Agents/AgentSurfaceProvenance.hpp"
#include "JSON/JSONCodec.hpp"
#include "MCP/Tools/MCPSurfaceCreating.hpp"
#include "Platform/Result.hpp"
#include "TarvoHost/StateFile.hpp"

namespace tarvo {

struct BitPage {
    UUID id;
    std::string title;
    UUID workspaceID;
    AgentSurfaceProvenance provenance;
    bool operator==(const BitPage&) const = default;
};

template <>
inline constexpr auto wire<BitPage> = record(required("id", &BitPage::id), required("title", &BitPage::title),
                                             required("workspaceID", &BitPage::workspaceID),
                                             required("provenance", &BitPage::provenance));

/// Markdown note panes as files: `<id>.md` holds the text, `<id>.json` beside it what the page is. The record
/// is written last, so a page is there whole or not at all; closing a page moves both into `.trash`.
class BitPageStore {
  public:
    /// Reads what is there; a record that can't be understood is left where it is and told.
    static Result<std::unique_ptr<BitPageStore>, std::string> open(const std::filesystem::path& root,
                                                                   HostNotices& notices);

    Result<BitPage, std::string> create(const MCPCreateBitRequest& request);
    MCPSurfaceCloseOutcome remove(const UUID& id, const UUID& scope);
    /// Gives the title that it had. With an error it has that one still.
    Result<std::string, std::string> retitle(const UUID& id, const std::string& title);
    [[nodiscard]] std::optional<BitPage> find(const UUID& id) const;
    [[nodiscard]] std::vector<BitPage> list() const;
    [[nodiscard]] std::filesystem::path textFile(const BitPage& page) const;

  private:
    explicit BitPageStore(std::filesystem::path root) : root_(std::move(root)) {}
    [[nodiscard]] std::filesystem::path file(const BitPage& page, std::string_view suffix) const;

    const std::filesystem::path root_;
    mutable std::mutex mutex_;
    std::map<UUID, BitPage> pages_;
};

}  // namespace tarvo
