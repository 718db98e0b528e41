#include "Providers/SharedJSONFile.hpp"

#include "JSON/JSONNumbers.hpp"

namespace tarvo {

std::optional<SharedJSONFile> SharedJSONFile::read(const std::filesystem::path& path,
                                                   const FileSnapshot& snapshot) {
    const auto text = snapshot.readFile(path);
    if (!text) return snapshot.fileExists(path) ? std::nullopt : std::optional(SharedJSONFile{});
    const auto value = JSONValue::parse(*text);
    const auto* root = value ? value->objectValue() : nullptr;
    if (root == nullptr) return std::nullopt;
    return SharedJSONFile{std::string(*text), *root};
}

bool SharedJSONFile::canBeRewritten() const {
    return !text || numbersSurvive(*text);
}

bool SharedJSONFile::holdsNothing(const JSONValue& value) {
    if (value.isNull()) return true;
    if (const auto* text = value.stringValue()) return text->empty();
    if (const auto* list = value.arrayValue()) return list->empty();
    if (const auto* object = value.objectValue()) return object->empty();
    return false;
}

}  // namespace tarvo
