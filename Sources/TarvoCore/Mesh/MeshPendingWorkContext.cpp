#include "Mesh/MeshPendingWorkContext.hpp"

#include <fmt/format.h>

#include <cstddef>
#include <iterator>
#include <vector>

#include "Mesh/UnseenCharacters.hpp"
#include "Text/UTF8.hpp"

namespace tarvo::MeshPendingWorkContext {
namespace {

/// Adds the text without any fence. What was added never shows one: a byte that completes a fence takes the
/// whole of it away, also when its beginning stood before one that was taken away earlier, and with whatever
/// unseen characters split it.
void appendWithoutFences(std::string& result, std::string_view text) {
    std::string seen;
    // Where in the result each byte of those seen stands.
    std::vector<std::size_t> places;
    while (!text.empty()) {
        const auto step = firstCodePoint(text);
        const auto character = text.substr(0, step.length);
        text.remove_prefix(step.length);
        if (!step.isValid || !isUnseen(step.codePoint)) {
            for (std::size_t i = 0; i < character.size(); ++i) places.push_back(result.size() + i);
            seen += character;
        }
        result += character;
        if (character.back() != fence.back() || !seen.ends_with(fence)) continue;
        seen.resize(seen.size() - fence.size());
        result.resize(places[seen.size()]);
        places.resize(seen.size());
    }
}

}  // namespace

std::string fenced(std::string_view body) {
    auto text = std::string(fence) + "\n";
    appendWithoutFences(text, body);
    return text + "\n" + std::string(fence);
}

std::optional<std::string> render(const std::vector<MeshMailbox::Entry>& entries) {
    if (entries.empty()) return std::nullopt;
    std::string context = fmt::format("TARVO mesh: you have {} queued message(s) from: ", entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) context += ", ";
        context += entries[i].sender.rawValue();
    }
    context += ".\n";
    for (const auto& entry : entries) {
        const auto thread = entry.threadID.text();
        fmt::format_to(std::back_inserter(context),
                       "From {} (thread {}):\n{}\nReply with: tarvo-mesh-reply {} \"<your answer>\"\n",
                       entry.sender.rawValue(), thread, fenced(entry.text), thread);
    }
    context += closing;
    return context;
}

}  // namespace tarvo::MeshPendingWorkContext
