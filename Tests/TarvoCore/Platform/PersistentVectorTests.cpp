#include "Platform/PersistentVector.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "Platform/PersistentTable.hpp"

namespace tarvo {
namespace {

struct Named {
    std::string name;
    int number = 0;
    bool operator==(const Named&) const = default;
};

/// Few hashes for many names, and most of their difference where a trie does not look.
struct ByName {
    static const std::string& key(const Named& value) { return value.name; }
    static std::uint64_t hash(std::string_view name) { return std::hash<std::string_view>{}(name) % 3 << 60; }
};

using Table = PersistentTable<Named, ByName>;
using Vector = PersistentVector<std::string>;

std::vector<Named> contentOf(const Table& table) {
    return {table.begin(), table.end()};
}
std::vector<std::string> contentOf(const Vector& vector) {
    return {vector.begin(), vector.end()};
}

/// A container, and what it must hold.
template <class Container, class Item>
struct Pair {
    Container ours;
    std::vector<Item> expected;
};

class Numbers {
  public:
    explicit Numbers(unsigned seed) : random_(seed) {}
    std::size_t below(std::size_t bound) { return random_() % bound; }
    std::size_t operator()() { return random_(); }

  private:
    std::mt19937 random_;
};

void change(Pair<Vector, std::string>& pair, Numbers& random) {
    auto& [ours, expected] = pair;
    const auto item = std::to_string(random());
    const auto at = expected.empty() ? 0 : random.below(expected.size());
    const auto place = static_cast<std::ptrdiff_t>(at);
    switch (expected.empty() ? 0 : random.below(16)) {
        case 9:
            ours.pop_back();
            expected.pop_back();
            break;
        case 10:
            ours.replace(at, item);
            expected[at] = item;
            break;
        case 11:
            ours.edit(at) += '+';
            expected[at] += '+';
            break;
        case 12:
            ours.insert(at, item);
            expected.insert(expected.begin() + place, item);
            break;
        case 13:
            ours.erase(at);
            expected.erase(expected.begin() + place);
            break;
        case 14:
            if (random.below(60) > 0) break;
            ours.dropFront(at / 2);
            expected.erase(expected.begin(), expected.begin() + place / 2);
            break;
        case 15:
            if (random.below(100) > 0) break;
            ours.clear();
            expected.clear();
            break;
        default:
            ours.push_back(item);
            expected.push_back(item);
    }
}

/// At most so many different places, ascending.
std::vector<std::size_t> placesBelow(std::size_t end, std::size_t count, Numbers& random) {
    std::set<std::size_t> places;
    for (std::size_t i = 0; i < count && end > 0; ++i) places.insert(random.below(end));
    return {places.begin(), places.end()};
}

void change(Pair<Table, Named>& pair, Numbers& random) {
    auto& [ours, expected] = pair;
    const Named value{"n" + std::to_string(random.below(300)), static_cast<int>(random.below(1000))};
    const auto at = expected.empty() ? 0 : random.below(expected.size());
    const auto place = static_cast<std::ptrdiff_t>(at);
    switch (expected.empty() ? 0 : random.below(10)) {
        case 5:
            ours.replace(at, Named{expected[at].name, value.number});
            expected[at].number = value.number;
            break;
        case 6:
            ours.edit(at).number = -1;
            expected[at].number = -1;
            break;
        case 7: {
            const auto count = random.below(6);
            auto places = placesBelow(expected.size() + count, count, random);
            // Fewer than wanted may have come out; a place behind the end is none.
            while (!places.empty() && places.back() >= expected.size() + places.size()) places.pop_back();
            ours.insertEach(places, std::vector<CopyOnWrite<Named>>(places.size(), value));
            for (const auto each : places)
                expected.insert(expected.begin() + static_cast<std::ptrdiff_t>(each), value);
            break;
        }
        case 8: {
            const auto places = placesBelow(expected.size(), random.below(6), random);
            ours.eraseEach(places);
            for (auto each = places.rbegin(); each != places.rend(); ++each)
                expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(*each));
            break;
        }
        case 9:
            if (random.below(10) > 0) break;
            ours.dropFront(at / 8);
            expected.erase(expected.begin(), expected.begin() + place / 8);
            break;
        default:
            ours.push_back(value);
            expected.push_back(value);
    }
}

/// Changes some of many copies that share what they have in common, at random; a copy that was not changed
/// must hold what it held.
template <class Container, class Item, class Check>
void changeCopies(unsigned seed, int changes, int checkEach, Check check) {
    Numbers random(seed);
    std::vector<Pair<Container, Item>> copies(1);
    for (int i = 0; i < changes; ++i) {
        const auto at = random.below(copies.size());
        if (random.below(20) == 0) {
            const auto copy = copies[at];
            if (copies.size() < 5) copies.push_back(copy);
            copies[random.below(copies.size())] = copy;
        }
        change(copies[at], random);
        if (i % checkEach != 0) continue;
        for (const auto& [ours, expected] : copies) {
            ASSERT_EQ(contentOf(ours), expected) << "seed " << seed << ", change " << i;
            check(ours, expected);
        }
    }
}

TEST(PersistentVectorTests, CopiesChangeApartAsThoseOfAVectorDo) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        changeCopies<Vector, std::string>(seed, 6001, 60,
                                          [](const Vector& ours, const std::vector<std::string>& expected) {
                                              ASSERT_EQ(ours.size(), expected.size());
                                              for (std::size_t at = 0; at < expected.size(); at += 7)
                                                  ASSERT_EQ(ours[at], expected[at]);
                                              if (!expected.empty()) {
                                                  ASSERT_EQ(ours.back(), expected.back());
                                              }
                                          });
    }
}

TEST(PersistentTableTests, FindsTheFirstOfEachKeyInEveryCopy) {
    for (unsigned seed = 1; seed <= 4; ++seed) {
        changeCopies<Table, Named>(seed, 3001, 500,
                                   [](const Table& ours, const std::vector<Named>& expected) {
                                       for (int number = 0; number < 300; ++number) {
                                           const auto name = "n" + std::to_string(number);
                                           std::optional<std::size_t> first;
                                           for (auto at = expected.size(); at-- > 0;) {
                                               if (expected[at].name == name) first = at;
                                           }
                                           ASSERT_EQ(ours.find(name), first);
                                       }
                                   });
    }
}

TEST(PersistentVectorTests, AQueueKeepsNothingOfWhatItDropped) {
    PersistentVector<std::shared_ptr<int>> queue;
    std::vector<std::weak_ptr<int>> all;
    for (int i = 0; i < 5000; ++i) {
        auto number = std::make_shared<int>(i);
        all.push_back(number);
        queue.push_back(std::move(number));
        if (queue.size() > 200) queue.dropFront(queue.size() - 200);
    }
    EXPECT_EQ(*queue.front(), 4800);
    EXPECT_EQ(*queue.back(), 4999);
    std::size_t alive = 0;
    for (const auto& number : all) alive += number.expired() ? 0 : 1;
    // At most the dropped ones of the leaf at the front live on.
    EXPECT_LT(alive, 200U + 32);
}

}  // namespace
}  // namespace tarvo
