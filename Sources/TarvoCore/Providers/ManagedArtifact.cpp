#include "Providers/ManagedArtifact.hpp"

#include "Configuration/FennimarkMarkers.hpp"

namespace tarvo {
namespace {

constexpr std::string_view headerPrefix =
    FennimarkMarkers::managedHeader.substr(0, FennimarkMarkers::managedHeader.find(':'));
static_assert(headerPrefix.ends_with(FennimarkMarkers::managedSentinel));

bool beginsItsLine(std::string_view text, std::size_t position) {
    const auto before = text.substr(0, position).find_last_not_of(" \t");
    return before == std::string_view::npos || text[before] == '\n';
}

}  // namespace

bool ManagedArtifact::isManaged(std::optional<std::string_view> text) {
    if (!text) return false;
    for (auto at = text->find(headerPrefix); at != std::string_view::npos;
         at = text->find(headerPrefix, at + headerPrefix.size())) {
        if (beginsItsLine(*text, at)) return true;
    }
    return false;
}

ManagedArtifact::Disposition ManagedArtifact::disposition(const std::filesystem::path& forTarget,
                                                          const FileSnapshot& snapshot) {
    if (!snapshot.fileExists(forTarget)) return Disposition::create;
    if (snapshot.isSymlink(forTarget) || isManaged(snapshot.readFile(forTarget)))
        return Disposition::overwriteManaged;
    return Disposition::skipUserFile;
}

}  // namespace tarvo
