#include "Confirmation.hpp"

#include <fmt/format.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "Printing.hpp"

namespace tarvo::commands {

Answer ask(const std::string& question) {
    if (::isatty(STDIN_FILENO) == 0) return Answer::nobodyToAsk;
    fmt::print("{} [y/N] ", question);
    std::fflush(stdout);
    std::string answer;
    std::getline(std::cin, answer);
    return answer == "y" || answer == "Y" || answer == "yes" ? Answer::yes : Answer::no;
}

bool isConfirmed(const std::string& question, bool assumesYes) {
    if (assumesYes) return true;
    switch (ask(question)) {
        case Answer::yes:
            return true;
        case Answer::no:
            printing::line("Nothing was changed.");
            return false;
        case Answer::nobodyToAsk:
            printing::error("Nothing was changed. To do it: the same with --yes");
            return false;
    }
    return false;
}

}  // namespace tarvo::commands
