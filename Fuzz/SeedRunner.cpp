// Runs a fuzz target without a fuzzer: over every seed, every prefix of a seed, and a bounded number of
// mutations.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <random>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

void run(const std::string& bytes) {
    LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::size_t runSeed(const std::string& seed, std::mt19937& random) {
    const std::size_t prefixes = std::min<std::size_t>(seed.size(), 2000);
    for (std::size_t length = 0; length <= prefixes; ++length) run(seed.substr(0, length));
    constexpr std::size_t mutations = 2000;
    for (std::size_t i = 0; i < mutations && !seed.empty(); ++i) {
        auto mutated = seed;
        for (auto edits = 1 + random() % 4; edits > 0; --edits) {
            const auto at = random() % mutated.size();
            switch (random() % 3) {
                case 0:
                    mutated[at] = static_cast<char>(random());
                    break;
                case 1:
                    mutated.insert(at, mutated.substr(random() % mutated.size(), 1 + random() % 16));
                    break;
                default:
                    mutated.erase(at, 1 + random() % 8);
            }
            if (mutated.empty()) mutated = seed;
        }
        run(mutated);
    }
    return prefixes + 1 + mutations;
}

}  // namespace

int main(int argc, char** argv) {
    std::mt19937 random(1);
    std::size_t inputs = 0;
    for (int i = 1; i < argc; ++i) {
        for (const auto& entry : std::filesystem::directory_iterator(argv[i])) {
            std::ifstream file(entry.path(), std::ios::binary);
            inputs += runSeed({std::istreambuf_iterator<char>(file), {}}, random);
        }
    }
    std::cout << inputs << " inputs\n";
    return inputs > 0 ? 0 : 1;
}
