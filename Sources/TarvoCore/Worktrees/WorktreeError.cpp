#include "Worktrees/WorktreeError.hpp"

namespace tarvo {

std::string WorktreeError::message() const {
    auto text = std::visit(overloaded{[](const GitError& error) { return error.message(); },
                                      [](const FileError& error) { return error.message(); },
                                      [](const Refused& refused) { return refused.message; }},
                           cause);
    if (standing)
        text += "\nThe worktree itself was made before that and stands at " + standing->native() + ".";
    return text;
}

}  // namespace tarvo
