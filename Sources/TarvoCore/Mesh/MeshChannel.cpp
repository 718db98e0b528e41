#include "Mesh/MeshChannel.hpp"

#include "Text/WhiteSpace.hpp"

namespace tarvo {

Result<void, MeshChannel::ValidationError> MeshChannel::validate() const {
    using Kind = ValidationError::Kind;
    if (isBlank(name)) return failure(ValidationError{Kind::emptyName});
    const auto count = memberAgentIDs.size();
    if (count < minMembers) return failure(ValidationError{Kind::tooFewMembers, count});
    if (count > maxMembers) return failure(ValidationError{Kind::tooManyMembers, count});
    return {};
}

std::string MeshChannelsFile::serialize(const std::vector<MeshChannel>& channels) {
    return encodeJSON(channels, storedJSON);
}

std::optional<std::vector<MeshChannel>> MeshChannelsFile::parse(std::string_view data) {
    auto channels = decodeJSON<std::vector<MeshChannel>>(data);
    if (!channels || channels->size() > maxChannels) return std::nullopt;
    return *std::move(channels);
}

}  // namespace tarvo
