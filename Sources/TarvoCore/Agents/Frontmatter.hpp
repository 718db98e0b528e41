#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace tarvo {

/// What one field of a header holds. All of it is text: `true` and `3` are just these letters. The views
/// point into the text that was parsed.
struct FrontmatterValue {
    struct Scalar {
        std::string_view text;
        bool operator==(const Scalar&) const = default;
    };
    struct List {
        std::vector<std::string_view> items;
        bool operator==(const List&) const = default;
    };
    struct Map {
        std::map<std::string_view, std::string_view> entries;
        bool operator==(const Map&) const = default;
    };

    std::variant<Scalar, List, Map> form;

    bool operator==(const FrontmatterValue&) const = default;
};

/// The fields of a header by key, with readers that take what fits and never fail.
class FrontmatterFields {
  public:
    using Fields = std::map<std::string_view, FrontmatterValue>;
    using CharacterClass = bool (*)(char32_t);

    FrontmatterFields() = default;
    explicit FrontmatterFields(Fields fields) : fields_(std::move(fields)) {}

    [[nodiscard]] bool contains(std::string_view key) const { return fields_.find(key) != fields_.end(); }

    /// A scalar that is not empty.
    [[nodiscard]] std::optional<std::string_view> scalar(std::string_view key) const;
    /// The items of a list, or the one item that a scalar is unless it is empty.
    [[nodiscard]] std::vector<std::string> list(std::string_view key) const;
    /// The items of a list as they stand, or the pieces of a scalar without the blanks around them, none of
    /// them empty.
    [[nodiscard]] std::vector<std::string> tokens(std::string_view key, CharacterClass separatedBy) const;
    [[nodiscard]] std::map<std::string, std::string> stringMap(std::string_view key) const;

    [[nodiscard]] auto begin() const { return fields_.begin(); }
    [[nodiscard]] auto end() const { return fields_.end(); }

    bool operator==(const FrontmatterFields&) const = default;

  private:
    template <class Form>
    [[nodiscard]] const Form* find(std::string_view key) const;

    Fields fields_;
};

/// A Markdown text with a header of fields between two lines `---`. The header is read line by line: scalars,
/// lists and one level of nesting, on purpose no YAML. A text without a header, or with one that does not
/// end, is all body.
struct Frontmatter {
    FrontmatterFields fields;
    /// All behind the header's last line.
    std::string_view body;

    /// The result points into the text.
    [[nodiscard]] static Frontmatter parse(std::string_view text);

    bool operator==(const Frontmatter&) const = default;
};

}  // namespace tarvo
