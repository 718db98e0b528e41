#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>

#include "Canvas/CanvasElementProperty.hpp"

namespace tarvo {

/// A set of properties; it goes through them in the order in which they are declared.
class CanvasElementProperties {
  public:
    constexpr CanvasElementProperties() = default;
    constexpr CanvasElementProperties(std::initializer_list<CanvasElementProperty> properties) {
        for (const auto property : properties) insert(property);
    }

    constexpr void insert(CanvasElementProperty property) { bits_ |= bit(property); }
    constexpr void insert(CanvasElementProperties others) { bits_ |= others.bits_; }
    [[nodiscard]] constexpr bool contains(CanvasElementProperty property) const {
        return (bits_ & bit(property)) != 0;
    }
    [[nodiscard]] constexpr bool empty() const { return bits_ == 0; }
    [[nodiscard]] constexpr std::size_t size() const {
        return static_cast<std::size_t>(std::popcount(bits_));
    }

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = CanvasElementProperty;
        using difference_type = std::ptrdiff_t;
        using pointer = const CanvasElementProperty*;
        using reference = CanvasElementProperty;

        constexpr Iterator() = default;
        explicit constexpr Iterator(std::uint32_t rest) : rest_(rest) {}
        constexpr CanvasElementProperty operator*() const {
            return static_cast<CanvasElementProperty>(std::countr_zero(rest_));
        }
        constexpr Iterator& operator++() {
            rest_ &= rest_ - 1;
            return *this;
        }
        constexpr Iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator&) const = default;

      private:
        std::uint32_t rest_ = 0;
    };
    [[nodiscard]] constexpr Iterator begin() const { return Iterator(bits_); }
    [[nodiscard]] constexpr Iterator end() const { return {}; }

    bool operator==(const CanvasElementProperties&) const = default;

  private:
    static constexpr std::uint32_t bit(CanvasElementProperty property) {
        return std::uint32_t{1} << static_cast<unsigned>(property);
    }

    std::uint32_t bits_ = 0;
};

}  // namespace tarvo
