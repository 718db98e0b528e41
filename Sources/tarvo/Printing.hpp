#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "OperatorClient.hpp"
#include "Text/TerminalText.hpp"

namespace tarvo::printing {

/// Text that came from an agent or a file, fit for a terminal.
inline std::string plain(std::string_view text) {
    return onOneLine(text);
}

/// "9m 30s"
std::string duration(std::int64_t milliseconds);

/// Rows under a header, columns as wide as their widest cell; nothing but `empty` when there are no rows.
void table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
           std::string_view empty);

void line(std::string_view text);
/// Text of several lines, each of them made fit for a terminal.
void lines(std::string_view text);
/// To standard error; text of several lines may be given, each of them made fit for a terminal.
void error(std::string_view text);

/// Tells the failure and gives its exit status.
int report(const OperatorFailure& failure);
/// Tells what an operation did, or why it did not, and gives the exit status.
int report(const Result<OperatorLines, OperatorFailure>& done);

/// Asks the host for something to list and prints it, as JSON or by `print`; gives the exit status.
template <class Answer, class Print>
int list(const HostPaths& paths, const OperatorRequest& request, bool json, Print print) {
    const auto answer = OperatorClient(paths).ask<Answer>(request);
    if (!answer) return report(answer.error());
    if (json) {
        line(encodeJSON(*answer, {.pretty = true}));
    } else {
        print(*answer);
    }
    return 0;
}

}  // namespace tarvo::printing
