#pragma once

#include <string>
#include <vector>

#include "Platform/RootDirectory.hpp"

namespace tarvo {

/// Sets a directory up for configuration: a `.fennimark` with everything that belongs into it. What exists is
/// never changed, and no link is followed.
class ProjectScaffolder {
  public:
    struct Survey {
        /// The `.fennimark` is there already, so a person may want to be asked first.
        bool exists = false;
        /// Paths below the directory, in the order in which they are made. Directories end with "/".
        std::vector<std::string> missing;
        /// What a person should see to, in full sentences.
        std::vector<std::string> warnings;

        bool operator==(const Survey&) const = default;
    };

    /// `root` is the directory that holds, or will hold, the `.fennimark`; it must outlive the scaffolder.
    explicit ProjectScaffolder(const RootDirectory& root) : root_(root) {}

    /// The error is one line for a person: something that is no directory stands in the way.
    [[nodiscard]] Result<Survey, std::string> survey() const;
    /// Makes what the survey found missing.
    [[nodiscard]] Result<void, std::string> create(const Survey& survey) const;

  private:
    const RootDirectory& root_;
};

}  // namespace tarvo
