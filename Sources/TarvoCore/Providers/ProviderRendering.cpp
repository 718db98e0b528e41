#include "Providers/ProviderRendering.hpp"

#include <cstddef>
#include <utility>
#include <vector>

#include "Configuration/FennimarkMarkers.hpp"

namespace tarvo {
namespace {

constexpr std::string_view frontmatterFence = "---";
constexpr std::string_view headerBeforeSource =
    FennimarkMarkers::managedHeader.substr(0, FennimarkMarkers::managedHeader.find(".fennimark/*"));
static_assert(headerBeforeSource == "<!-- fennimark-managed: do not hand-edit — regenerated from ");

/// What a file takes beside its texts: keys, fences and the managed header.
constexpr std::size_t frameBytes = 512;

/// A file that begins with a header of fields.
class Document {
  public:
    explicit Document(std::size_t expectedBytes) {
        text_.reserve(expectedBytes);
        line(frontmatterFence);
    }

    void line(std::string_view text) {
        text_ += text;
        text_ += '\n';
    }

    void scalar(std::string_view key, std::string_view value) {
        text_ += key;
        text_ += ": ";
        line(ProviderRendering::yamlScalar(value));
    }

    void joined(std::string_view key, const std::vector<std::string>& items, std::string_view separator) {
        text_ += key;
        text_ += ": ";
        for (const auto& item : items) {
            if (&item != &items.front()) text_ += separator;
            text_ += item;
        }
        text_ += '\n';
    }

    [[nodiscard]] std::string finish(const std::optional<std::filesystem::path>& source,
                                     std::string_view body) && {
        line(frontmatterFence);
        line(ProviderRendering::managedHeader(source));
        if (!body.empty()) {
            line({});
            line(body);
        }
        return std::move(text_);
    }

  private:
    std::string text_;
};

bool standsBare(std::string_view text) {
    return !text.empty() && text.find(':') == std::string_view::npos &&
           std::string_view("#[\"' ").find(text.front()) == std::string_view::npos && text.back() != ' ';
}

}  // namespace

std::string ProviderRendering::yamlScalar(std::string_view text) {
    const bool isOneLine = text.find_first_of("\r\n") == std::string_view::npos;
    if (isOneLine && standsBare(text)) return std::string(text);
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += '"';
    for (const char c : text) {
        if (c == '\\' || c == '"') quoted += '\\';
        quoted += c == '\r' || c == '\n' ? ' ' : c;
    }
    quoted += '"';
    return quoted;
}

std::string ProviderRendering::managedHeader(const std::optional<std::filesystem::path>& source) {
    if (!source) return std::string(FennimarkMarkers::managedHeader);
    std::string header(headerBeforeSource);
    header += source->native();
    header += " -->";
    return header;
}

std::string ProviderRendering::agentMarkdown(const AgentDefinition& definition,
                                             const std::optional<std::filesystem::path>& source) {
    Document document(frameBytes + definition.description.size() + definition.systemPrompt.size());
    document.scalar("name", definition.name);
    document.scalar("description", definition.description);
    if (definition.model && !definition.model->empty()) document.scalar("model", *definition.model);
    if (definition.tools) document.joined("tools", *definition.tools, ", ");
    if (!definition.skills.empty()) {
        document.line("skills:");
        for (const auto& skill : definition.skills) document.line("  - " + skill);
    }
    return std::move(document).finish(source, definition.systemPrompt);
}

std::string ProviderRendering::skillMarkdown(const SkillDefinition& definition,
                                             const std::optional<std::filesystem::path>& source) {
    Document document(frameBytes + definition.description.size() + definition.body.size());
    document.scalar("name", definition.name);
    document.scalar("description", definition.description);
    if (definition.license) document.scalar("license", *definition.license);
    if (definition.compatibility) document.scalar("compatibility", *definition.compatibility);
    if (!definition.metadata.empty()) {
        document.line("metadata:");
        for (const auto& [key, value] : definition.metadata) document.scalar("  " + key, value);
    }
    if (!definition.allowedTools.empty()) document.joined("allowed-tools", definition.allowedTools, " ");
    return std::move(document).finish(source, definition.body);
}

}  // namespace tarvo
