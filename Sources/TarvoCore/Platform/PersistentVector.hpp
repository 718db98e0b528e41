#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <utility>
#include <vector>

#include "Platform/CopyOnWrite.hpp"

namespace tarvo {

/// A sequence whose copies cost nothing and share what they have in common: a radix tree of 32 branches
/// (after P. Bagwell and T. Rompf, "RRB-Trees: Efficient Immutable Vectors", 2011, without the relaxation).
///
/// Reading or replacing one item, and adding or dropping at the ends, takes a few steps whatever the size;
/// inserting and erasing takes steps for all items behind. An owner without copies changes it in place.
template <class T>
class PersistentVector {
    static constexpr std::size_t bits = 5;
    static constexpr std::size_t width = std::size_t{1} << bits;
    static constexpr std::size_t lowest = width - 1;

    struct Node {
        std::vector<CopyOnWrite<Node>> children;
        std::vector<T> items;
    };

  public:
    using value_type = T;

    PersistentVector() = default;
    PersistentVector(std::initializer_list<T> items) {
        for (const auto& item : items) push_back(item);
    }

    [[nodiscard]] std::size_t size() const { return end_ - start_; }
    [[nodiscard]] bool empty() const { return end_ == start_; }
    const T& operator[](std::size_t index) const { return leaf(start_ + index).items[slot(start_ + index)]; }
    [[nodiscard]] const T& front() const { return (*this)[0]; }
    [[nodiscard]] const T& back() const { return (*this)[size() - 1]; }

    /// The item to change in this copy alone.
    T& edit(std::size_t index) { return leafToEdit(start_ + index).items[slot(start_ + index)]; }
    void replace(std::size_t index, T with) { edit(index) = std::move(with); }

    void push_back(T item) {
        const auto at = end_;
        while (at >> shift_ >= width) {
            Node above;
            above.children.push_back(std::move(root_));
            root_ = CopyOnWrite<Node>(std::move(above));
            shift_ += bits;
        }
        ++end_;
        auto& items = leafToEdit(at).items;
        if (items.empty()) items.reserve(width);
        items.push_back(std::move(item));
    }
    void pop_back() {
        leafToEdit(end_ - 1).items.pop_back();
        --end_;
        if (end_ == start_) clear();
    }
    /// Drops so many items at the front.
    void dropFront(std::size_t count) {
        start_ += count;
        if (end_ == start_) {
            clear();
        } else if (slot(start_) < count) {
            release(root_, shift_, start_);
        }
    }
    void insert(std::size_t index, T item) { insertEach({index}, {std::move(item)}); }
    void erase(std::size_t index) { eraseEach({index}); }
    /// Inserts items so that each stands in its place in the end; places and items go by ascending place.
    /// What lies behind moves once.
    void insertEach(const std::vector<std::size_t>& places, std::vector<T> items) {
        auto from = size();
        for (const auto& item : items) push_back(item);
        auto next = items.size();
        for (auto to = size(); next > 0;) {
            --to;
            edit(to) = places[next - 1] == to ? std::move(items[--next]) : std::move(edit(--from));
        }
    }
    /// Erases the items at the places, which ascend. What lies behind moves once.
    void eraseEach(const std::vector<std::size_t>& places) {
        if (places.empty()) return;
        auto to = places.front();
        auto next = places.begin();
        for (auto from = to; from < size(); ++from) {
            if (next != places.end() && *next == from) {
                ++next;
            } else {
                std::swap(edit(to++), edit(from));
            }
        }
        for (std::size_t i = 0; i < places.size(); ++i) pop_back();
    }
    void clear() { *this = PersistentVector(); }

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        Iterator(const PersistentVector* of, std::size_t at) : of_(of), at_(at) { enterLeaf(); }
        const T& operator*() const { return items_[slot(at_)]; }
        const T* operator->() const { return &**this; }
        Iterator& operator++() {
            if (slot(++at_) == 0) enterLeaf();
            return *this;
        }
        Iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

      private:
        void enterLeaf() { items_ = at_ < of_->end_ ? of_->leaf(at_).items.data() : nullptr; }

        const PersistentVector* of_ = nullptr;
        std::size_t at_ = 0;
        const T* items_ = nullptr;
    };
    using const_iterator = Iterator;
    [[nodiscard]] Iterator begin() const { return {this, start_}; }
    [[nodiscard]] Iterator end() const { return {this, end_}; }

    bool operator==(const PersistentVector& other) const {
        if (size() != other.size()) return false;
        for (auto ours = begin(), theirs = other.begin(); ours != end(); ++ours, ++theirs) {
            if (!(*ours == *theirs)) return false;
        }
        return true;
    }

  private:
    static std::size_t slot(std::size_t position) { return position & lowest; }

    const Node& leaf(std::size_t position) const {
        const auto* node = &*root_;
        for (auto shift = shift_; shift > 0; shift -= bits) {
            node = &*node->children[position >> shift & lowest];
        }
        return *node;
    }
    Node& leafToEdit(std::size_t position) {
        auto* node = &root_.edit();
        for (auto shift = shift_; shift > 0; shift -= bits) {
            const auto child = position >> shift & lowest;
            if (child >= node->children.size()) node->children.resize(child + 1);
            node = &node->children[child].edit();
        }
        return *node;
    }
    /// Lets go of what lies before the position.
    static void release(CopyOnWrite<Node>& node, std::size_t shift, std::size_t position) {
        if (shift == 0) return;
        auto& children = node.edit().children;
        const auto child = position >> shift & lowest;
        for (std::size_t passed = 0; passed < child; ++passed) children[passed] = CopyOnWrite<Node>();
        release(children[child], shift - bits, position);
    }

    CopyOnWrite<Node> root_;
    std::size_t shift_ = 0;
    /// Positions count what was ever at the front, so that dropping there moves nothing.
    std::size_t start_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tarvo
