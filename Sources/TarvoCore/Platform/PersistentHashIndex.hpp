#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/CopyOnWrite.hpp"

namespace tarvo {

/// Finds positions by the hash of what stands there; copies cost nothing and share what they have in common.
/// A trie of hashes of 32 branches (after P. Bagwell, "Ideal Hash Trees", 2001) with small buckets at its
/// ends. Whether a candidate is the one that is meant, the caller knows.
class PersistentHashIndex {
  public:
    void insert(std::uint64_t hash, std::uint64_t position);
    void erase(std::uint64_t hash, std::uint64_t position);
    /// Puts a position in the place of another under the same hash.
    void move(std::uint64_t hash, std::uint64_t from, std::uint64_t to);

    /// The lowest position under the hash that `isMeant` agrees to.
    template <class Predicate>
    [[nodiscard]] std::optional<std::uint64_t> find(std::uint64_t hash, Predicate isMeant) const {
        const auto* node = &*root_;
        for (auto rest = hash; !node->children.empty(); rest >>= bits) {
            node = &*node->children[rest & lowest];
        }
        auto lowestFound = std::numeric_limits<std::uint64_t>::max();
        for (const auto& entry : node->entries) {
            if (entry.hash == hash && entry.position < lowestFound && isMeant(entry.position))
                lowestFound = entry.position;
        }
        if (lowestFound == std::numeric_limits<std::uint64_t>::max()) return std::nullopt;
        return lowestFound;
    }

  private:
    static constexpr unsigned bits = 5;
    static constexpr std::uint64_t lowest = (1U << bits) - 1;

    struct Entry {
        std::uint64_t hash = 0;
        std::uint64_t position = 0;
    };
    struct Node {
        std::vector<CopyOnWrite<Node>> children;
        std::vector<Entry> entries;
    };

    Node& bucket(std::uint64_t hash);
    static void split(Node& node, unsigned depth);

    CopyOnWrite<Node> root_;
};

}  // namespace tarvo
