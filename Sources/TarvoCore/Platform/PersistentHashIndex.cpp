#include "Platform/PersistentHashIndex.hpp"

namespace tarvo {
namespace {

constexpr std::size_t bucketSize = 16;
/// A bucket this deep tells its hashes apart no further.
constexpr unsigned maxDepth = 10;

}  // namespace

void PersistentHashIndex::split(Node& node, unsigned depth) {
    node.children.resize(lowest + 1);
    for (const auto& entry : node.entries) {
        node.children[entry.hash >> (bits * depth) & lowest].edit().entries.push_back(entry);
    }
    node.entries = {};
}

void PersistentHashIndex::insert(std::uint64_t hash, std::uint64_t position) {
    auto* node = &root_.edit();
    unsigned depth = 0;
    for (;; ++depth) {
        if (node->children.empty()) {
            if (node->entries.size() < bucketSize || depth == maxDepth) break;
            split(*node, depth);
        }
        node = &node->children[hash >> (bits * depth) & lowest].edit();
    }
    node->entries.push_back({hash, position});
}

PersistentHashIndex::Node& PersistentHashIndex::bucket(std::uint64_t hash) {
    auto* node = &root_.edit();
    for (auto rest = hash; !node->children.empty(); rest >>= bits) {
        node = &node->children[rest & lowest].edit();
    }
    return *node;
}

void PersistentHashIndex::erase(std::uint64_t hash, std::uint64_t position) {
    std::erase_if(bucket(hash).entries,
                  [&](const Entry& entry) { return entry.hash == hash && entry.position == position; });
}

void PersistentHashIndex::move(std::uint64_t hash, std::uint64_t from, std::uint64_t to) {
    for (auto& entry : bucket(hash).entries) {
        if (entry.hash == hash && entry.position == from) {
            entry.position = to;
            return;
        }
    }
}

}  // namespace tarvo
