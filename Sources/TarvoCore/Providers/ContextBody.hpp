#pragma once

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "Providers/ProviderResolvedInput.hpp"

namespace tarvo {

/// What the managed block of a provider's instruction file says: an opening, the memory, then lists under
/// headings.
class ContextBody {
  public:
    explicit ContextBody(const ProviderResolvedInput& input);

    void section(std::string_view heading, std::string_view introduction);
    /// One line of a list, its name in bold.
    void item(std::string_view name, std::initializer_list<std::string_view> rest);

    [[nodiscard]] std::string finish() && { return std::move(text_); }

  private:
    std::string text_;
};

}  // namespace tarvo
