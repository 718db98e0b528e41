#pragma once

#include <string>

namespace tarvo::commands {

enum class Answer { yes, no, nobodyToAsk };

/// Asks the person at the terminal; anything but a clear yes is a no.
[[nodiscard]] Answer ask(const std::string& question);

/// Whether to go on, given by a flag or at the terminal. Else it says that nothing was changed, and which
/// flag means yes where nobody can be asked.
[[nodiscard]] bool isConfirmed(const std::string& question, bool assumesYes);

}  // namespace tarvo::commands
