#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/CopyOnWrite.hpp"
#include "Platform/PersistentHashIndex.hpp"
#include "Platform/PersistentVector.hpp"

namespace tarvo {

/// A sequence of shared values that are also found by their keys; copies cost nothing and share what they
/// have in common.
///
/// `Key` tells of a value `key(value)`, and of a key its `hash(key)`. Several values may have one key: the
/// first of them is found. Costs are those of `PersistentVector`.
template <class T, class Key>
class PersistentTable {
  public:
    using value_type = CopyOnWrite<T>;

    PersistentTable() = default;
    PersistentTable(std::initializer_list<T> values) {
        for (const auto& value : values) push_back(value);
    }

    [[nodiscard]] std::size_t size() const { return values_.size(); }
    [[nodiscard]] bool empty() const { return values_.empty(); }
    const T& operator[](std::size_t position) const { return *values_[position]; }
    /// The value as one that shares its memory.
    [[nodiscard]] const CopyOnWrite<T>& shared(std::size_t position) const { return values_[position]; }
    [[nodiscard]] const T& front() const { return *values_.front(); }
    [[nodiscard]] const T& back() const { return *values_.back(); }

    template <class Wanted>
    [[nodiscard]] std::optional<std::size_t> find(const Wanted& key) const {
        const auto found = index_.find(
            Key::hash(key), [&](std::uint64_t at) { return Key::key(*values_[at - dropped_]) == key; });
        return found ? std::optional<std::size_t>(*found - dropped_) : std::nullopt;
    }

    void push_back(CopyOnWrite<T> value) {
        index_.insert(hashOf(*value), values_.size() + dropped_);
        values_.push_back(std::move(value));
    }
    /// Puts a value of the same key in the place of another.
    void replace(std::size_t position, CopyOnWrite<T> by) { values_.replace(position, std::move(by)); }
    /// The value to change in this table alone; its key must stay.
    T& edit(std::size_t position) { return values_.edit(position).edit(); }
    void insert(std::size_t position, CopyOnWrite<T> value) { insertEach({position}, {std::move(value)}); }
    void erase(std::size_t position) { eraseEach({position}); }
    /// As `PersistentVector` does.
    void insertEach(const std::vector<std::size_t>& places, std::vector<CopyOnWrite<T>> values) {
        auto from = size();
        auto next = values.size();
        for (auto to = from + next; next > 0;) {
            if (places[next - 1] == --to) {
                --next;
            } else {
                --from;
                index_.move(hashOf((*this)[from]), from + dropped_, to + dropped_);
            }
        }
        for (std::size_t i = 0; i < values.size(); ++i)
            index_.insert(hashOf(*values[i]), places[i] + dropped_);
        values_.insertEach(places, std::move(values));
    }
    void eraseEach(const std::vector<std::size_t>& places) {
        for (const auto place : places) index_.erase(hashOf((*this)[place]), place + dropped_);
        for (std::size_t next = 0, from = places.empty() ? size() : places.front(); from < size(); ++from) {
            if (next < places.size() && places[next] == from) {
                ++next;
            } else {
                index_.move(hashOf((*this)[from]), from + dropped_, from - next + dropped_);
            }
        }
        values_.eraseEach(places);
    }
    /// Drops so many values at the front.
    void dropFront(std::size_t count) {
        for (std::size_t at = 0; at < count; ++at) index_.erase(hashOf((*this)[at]), at + dropped_);
        values_.dropFront(count);
        dropped_ += count;
    }
    void clear() { *this = PersistentTable(); }

    class Iterator {
      public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = T;
        using difference_type = std::ptrdiff_t;
        using pointer = const T*;
        using reference = const T&;

        Iterator() = default;
        explicit Iterator(typename PersistentVector<CopyOnWrite<T>>::Iterator at) : at_(at) {}
        const T& operator*() const { return **at_; }
        const T* operator->() const { return &**at_; }
        Iterator& operator++() {
            ++at_;
            return *this;
        }
        Iterator operator++(int) {
            auto before = *this;
            ++*this;
            return before;
        }
        bool operator==(const Iterator& other) const { return at_ == other.at_; }

      private:
        typename PersistentVector<CopyOnWrite<T>>::Iterator at_;
    };
    using const_iterator = Iterator;
    [[nodiscard]] Iterator begin() const { return Iterator(values_.begin()); }
    [[nodiscard]] Iterator end() const { return Iterator(values_.end()); }

    bool operator==(const PersistentTable& other) const { return values_ == other.values_; }

  private:
    static std::uint64_t hashOf(const T& value) { return Key::hash(Key::key(value)); }

    PersistentVector<CopyOnWrite<T>> values_;
    PersistentHashIndex index_;
    /// What was dropped at the front; the index counts it in.
    std::uint64_t dropped_ = 0;
};

}  // namespace tarvo
