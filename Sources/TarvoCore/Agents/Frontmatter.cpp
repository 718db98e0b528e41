#include "Agents/Frontmatter.hpp"

#include <utility>

#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

constexpr std::string_view frontmatterFence = "---";
constexpr std::string_view itemMark = "- ";

/// Walks a text line by line. Line feeds alone end lines: a carriage return is part of its line.
class LineWalk {
  public:
    explicit LineWalk(std::string_view text) : rest_(text) {}

    [[nodiscard]] bool isAtEnd() const { return isAtEnd_; }
    /// What follows the lines taken so far.
    [[nodiscard]] std::string_view rest() const { return rest_; }
    [[nodiscard]] std::string_view next() const { return rest_.substr(0, rest_.find('\n')); }

    std::string_view take() {
        const auto line = next();
        isAtEnd_ = line.size() == rest_.size();
        rest_.remove_prefix(line.size() + (isAtEnd_ ? 0 : 1));
        return line;
    }

  private:
    std::string_view rest_;
    bool isAtEnd_ = false;
};

bool isIndented(std::string_view line) {
    return line.starts_with(' ') || line.starts_with('\t');
}

bool saysNothing(std::string_view trimmedLine) {
    return trimmedLine.empty() || trimmedLine.front() == '#';
}

std::string_view withoutQuotes(std::string_view text) {
    if (text.size() < 2 || text.front() != text.back()) return text;
    return text.front() == '"' || text.front() == '\'' ? text.substr(1, text.size() - 2) : text;
}

/// Hands over each piece of the text that lies between separators, without the blanks around it.
template <class Take>
void forEachPiece(std::string_view text, FrontmatterFields::CharacterClass separator, Take take) {
    std::size_t length = 0;
    while (length < text.size()) {
        const auto next = firstCodePoint(text.substr(length));
        if (separator(next.codePoint)) {
            take(trimmedOfInlineSpace(text.substr(0, length)));
            text.remove_prefix(length + next.length);
            length = 0;
        } else {
            length += next.length;
        }
    }
    take(trimmedOfInlineSpace(text));
}

struct KeyAndValue {
    std::string_view key;
    std::string_view value;
};

/// Nothing for a line that has no colon, or no key before it.
std::optional<KeyAndValue> keyAndValue(std::string_view trimmedLine) {
    const auto colon = trimmedLine.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto key = trimmedOfInlineSpace(trimmedLine.substr(0, colon));
    if (key.empty()) return std::nullopt;
    return KeyAndValue{key, trimmedOfInlineSpace(trimmedLine.substr(colon + 1))};
}

FrontmatterValue valueOnTheLine(std::string_view value) {
    if (!value.starts_with('[') || !value.ends_with(']'))
        return {FrontmatterValue::Scalar{withoutQuotes(value)}};
    FrontmatterValue::List list;
    forEachPiece(
        value.substr(1, value.size() - 2), [](char32_t c) { return c == U','; },
        [&](std::string_view piece) {
            const auto item = withoutQuotes(piece);
            if (!item.empty()) list.items.push_back(item);
        });
    return {std::move(list)};
}

/// Takes the indented lines that come next. An empty line ends them, a line of blanks does not.
FrontmatterValue takeBlock(LineWalk& lines) {
    FrontmatterValue::List list;
    FrontmatterValue::Map map;
    while (!lines.isAtEnd() && isIndented(lines.next())) {
        const auto line = trimmedOfInlineSpace(lines.take());
        if (saysNothing(line)) continue;
        if (line.starts_with(itemMark)) {
            list.items.push_back(withoutQuotes(trimmedOfInlineSpace(line.substr(itemMark.size()))));
        } else if (const auto entry = keyAndValue(line)) {
            map.entries.insert_or_assign(entry->key, withoutQuotes(entry->value));
        }
    }
    if (!map.entries.empty()) return {std::move(map)};
    return {std::move(list)};
}

FrontmatterFields fieldsOf(std::string_view header) {
    FrontmatterFields::Fields fields;
    LineWalk lines(header);
    while (!lines.isAtEnd()) {
        const auto line = lines.take();
        if (isIndented(line)) continue;
        const auto content = trimmedOfInlineSpace(line);
        if (saysNothing(content)) continue;
        const auto entry = keyAndValue(content);
        if (!entry) continue;
        fields.insert_or_assign(entry->key,
                                entry->value.empty() ? takeBlock(lines) : valueOnTheLine(entry->value));
    }
    return FrontmatterFields(std::move(fields));
}

}  // namespace

template <class Form>
const Form* FrontmatterFields::find(std::string_view key) const {
    const auto at = fields_.find(key);
    return at != fields_.end() ? std::get_if<Form>(&at->second.form) : nullptr;
}

std::optional<std::string_view> FrontmatterFields::scalar(std::string_view key) const {
    const auto* scalar = find<FrontmatterValue::Scalar>(key);
    return scalar != nullptr && !scalar->text.empty() ? std::optional(scalar->text) : std::nullopt;
}

std::vector<std::string> FrontmatterFields::list(std::string_view key) const {
    if (const auto* list = find<FrontmatterValue::List>(key)) return {list->items.begin(), list->items.end()};
    if (const auto text = scalar(key)) return {std::string(*text)};
    return {};
}

std::vector<std::string> FrontmatterFields::tokens(std::string_view key, CharacterClass separatedBy) const {
    const auto text = scalar(key);
    if (!text) return list(key);
    std::vector<std::string> pieces;
    forEachPiece(*text, separatedBy, [&](std::string_view piece) {
        if (!piece.empty()) pieces.emplace_back(piece);
    });
    return pieces;
}

std::map<std::string, std::string> FrontmatterFields::stringMap(std::string_view key) const {
    const auto* map = find<FrontmatterValue::Map>(key);
    if (map == nullptr) return {};
    return {map->entries.begin(), map->entries.end()};
}

Frontmatter Frontmatter::parse(std::string_view text) {
    LineWalk lines(text);
    if (trimmedOfInlineSpace(lines.take()) != frontmatterFence) return {{}, text};
    const auto afterFence = lines.rest();
    while (!lines.isAtEnd()) {
        const auto headerLength = afterFence.size() - lines.rest().size();
        if (trimmedOfInlineSpace(lines.take()) == frontmatterFence)
            return {fieldsOf(afterFence.substr(0, headerLength)), lines.rest()};
    }
    return {{}, text};
}

}  // namespace tarvo
