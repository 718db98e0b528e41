#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "Agents/AgentRosterRecord.hpp"
#include "Agents/AgentStorage.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// Why an agent has no home that may be used. What stands there is neither read, written nor removed.
enum class AgentHomeTrouble { notCanonical, shared, linked, notADirectory };

/// A clause about the agent's home, such as "is a link, which is not followed".
[[nodiscard]] std::string_view description(AgentHomeTrouble trouble);

/// The directory that the agents' homes are in, one name below it for each agent. No link below it is
/// followed. Keeps nothing of its own: each function looks at the disk as it is.
class AgentHomes {
  public:
    using Path = std::filesystem::path;

    // What a home's folders are called whose size is counted on its own.
    static constexpr std::string_view memoryFolder = "memory";
    static constexpr std::string_view importedFolder = "imported";
    static constexpr std::string_view filesFolder = "files";

    explicit AgentHomes(Path root) : root_(std::move(root)) {}

    [[nodiscard]] const Path& root() const { return root_; }

    /// Where the agent's home is, which may not be there yet: its name is canonical and no other of the
    /// agents has it, in whatever case, and nothing stands there but a real directory.
    [[nodiscard]] Result<Path, AgentHomeTrouble> home(const AgentRosterRecord& agent,
                                                      const std::vector<AgentRosterRecord>& among) const;

    /// Every name below the root, whatever it is; none when the root is not there.
    [[nodiscard]] Result<std::vector<std::string>, std::string> names() const;
    /// Those that are real directories.
    [[nodiscard]] Result<std::vector<std::string>, std::string> directories() const;

    /// A name for a new home, made of an agent's name: canonical, and neither any agent's nor taken below the
    /// root, so that nobody is given what another one left there.
    [[nodiscard]] Result<std::string, std::string> freeSlug(
        std::string_view name, const std::vector<AgentRosterRecord>& among) const;
    /// Makes a home that is not there yet.
    Result<void, std::string> make(const std::string& slug) const;
    /// Removes a real directory and all in it; links in it go, and what they point to stays. One that is not
    /// there is no error. What could not be removed stays, in part perhaps.
    Result<void, std::string> remove(const std::string& slug) const;

    /// The sizes of the regular files in a home; what cannot be looked at counts nothing.
    [[nodiscard]] AgentStorageUsage usage(const std::string& slug) const;

  private:
    Path root_;
};

}  // namespace tarvo
