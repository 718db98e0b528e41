#include "Mesh/ProviderSessionLogLocator.hpp"

#include <string>

#include "Platform/ASCII.hpp"
#include "Text/UTF8.hpp"

namespace tarvo::ProviderSessionLogLocator {

std::filesystem::path claudeTranscriptDirectory(const std::filesystem::path& providerHome,
                                                const std::filesystem::path& workingDirectory) {
    std::string name;
    for (const char32_t character : CodePoints(workingDirectory.native())) {
        const bool isKept = character < 0x80 &&
                            (isLetter(static_cast<char>(character)) || isDigit(static_cast<char>(character)));
        name += isKept ? static_cast<char>(character) : '-';
        // The provider counts in units of UTF-16, of which such a character takes two.
        if (character > 0xFFFF) name += '-';
    }
    return providerHome / "projects" / name;
}

std::filesystem::path codexRolloutRoot(const std::filesystem::path& providerHome) {
    return providerHome / "sessions";
}

bool isTranscript(std::string_view fileName, ProviderSessionLogFormat format) {
    switch (format) {
        case ProviderSessionLogFormat::claudeTranscriptJSONL:
            return fileName.ends_with(".jsonl");
        case ProviderSessionLogFormat::codexRolloutJSONL:
            return fileName.starts_with("rollout-") && fileName.ends_with(".jsonl");
        case ProviderSessionLogFormat::unsupported:
            break;
    }
    return false;
}

}  // namespace tarvo::ProviderSessionLogLocator
