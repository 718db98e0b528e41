#include "Agents/AgentRosterRecord.hpp"

#include "Agents/AgentHomeIdentity.hpp"

namespace tarvo {

Result<AgentAvatarRecord, std::string> AgentAvatarRecord::fromStored(Stored stored) {
    if (stored.kind == Kind::none) return AgentAvatarRecord{None{}};
    if (!stored.value) return failure("a picture without a value");
    auto& value = *stored.value;
    switch (stored.kind) {
        case Kind::glyph:
            return AgentAvatarRecord{Glyph{std::move(value)}};
        case Kind::emoji:
            return AgentAvatarRecord{Emoji{std::move(value)}};
        case Kind::image:
            return AgentAvatarRecord{Image{std::move(value)}};
        case Kind::none:
            break;
    }
    return AgentAvatarRecord{None{}};
}

AgentAvatarRecord::Stored AgentAvatarRecord::toStored(const AgentAvatarRecord& avatar) {
    return std::visit(overloaded{
                          [](const None&) -> Stored {
                              return {Kind::none, std::nullopt};
                          },
                          [](const Glyph& glyph) -> Stored {
                              return {Kind::glyph, glyph.name};
                          },
                          [](const Emoji& emoji) -> Stored {
                              return {Kind::emoji, emoji.text};
                          },
                          [](const Image& image) -> Stored {
                              return {Kind::image, image.source};
                          },
                      },
                      avatar.picture);
}

std::string AgentRosterRecord::resolvedHomeSlug() const {
    return homeSlug ? *homeSlug : AgentHomeIdentity::slug(name);
}

}  // namespace tarvo
