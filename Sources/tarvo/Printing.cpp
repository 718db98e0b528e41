#include "Printing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

#include "Commands.hpp"
#include "Text/Graphemes.hpp"

namespace tarvo::printing {

std::string duration(std::int64_t milliseconds) {
    const auto seconds = std::max<std::int64_t>(0, milliseconds / 1000);
    return seconds < 60 ? fmt::format("{}s", seconds) : fmt::format("{}m {}s", seconds / 60, seconds % 60);
}

void line(std::string_view text) {
    fmt::print("{}\n", text);
    // Whoever follows our output sees each line as it comes.
    std::fflush(stdout);
}

void lines(std::string_view text) {
    while (true) {
        const auto end = text.find('\n');
        line(plain(text.substr(0, end)));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

void error(std::string_view text) {
    fmt::print(stderr, "tarvo: ");
    while (true) {
        const auto end = text.find('\n');
        fmt::print(stderr, "{}\n", plain(text.substr(0, end)));
        if (end == std::string_view::npos) return;
        text.remove_prefix(end + 1);
    }
}

void table(const std::vector<std::string>& header, const std::vector<std::vector<std::string>>& rows,
           std::string_view empty) {
    if (rows.empty()) return line(empty);
    std::vector<std::size_t> widths;
    for (std::size_t column = 0; column < header.size(); ++column) {
        auto width = characterCount(header[column]);
        for (const auto& row : rows) width = std::max(width, characterCount(row[column]));
        widths.push_back(width);
    }
    const auto print = [&](const std::vector<std::string>& row) {
        std::string text;
        for (std::size_t column = 0; column < row.size(); ++column) {
            text += row[column];
            if (column + 1 < row.size()) text.append(widths[column] - characterCount(row[column]) + 2, ' ');
        }
        line(text);
    };
    print(header);
    for (const auto& row : rows) print(row);
}

int report(const OperatorFailure& failure) {
    error(failure.message);
    return failure.isHostMissing ? commands::hostMissing : commands::failed;
}

int report(const Result<OperatorLines, OperatorFailure>& done) {
    if (!done) return report(done.error());
    for (const auto& text : done->lines) line(plain(text));
    return commands::succeeded;
}

}  // namespace tarvo::printing
