#include "Configuration/FennimarkFileSystem.hpp"

#include "Configuration/LiveFennimarkFileSystem.hpp"

namespace tarvo {

FennimarkFileSystem::~FennimarkFileSystem() = default;

bool FennimarkFileSystem::markerExists(const std::filesystem::path& path) const {
    return directoryExists(path) || fileExists(path);
}

const FennimarkFileSystem& FennimarkFileSystem::live() {
    static const LiveFennimarkFileSystem disk;
    return disk;
}

}  // namespace tarvo
