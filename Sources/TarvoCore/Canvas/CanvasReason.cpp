#include "Canvas/CanvasReason.hpp"

#include <cstdint>

#include "Text/Graphemes.hpp"
#include "Text/UTF8.hpp"
#include "Text/WhiteSpace.hpp"

namespace tarvo {
namespace {

bool hasControlCharacter(std::string_view text) {
    for (const auto codePoint : CodePoints(text)) {
        if (isControl(codePoint)) return true;
    }
    return false;
}

}  // namespace

Result<std::string, CanvasOperationRejection> CanvasReason::validate(std::string_view reason) {
    using Rejection = CanvasOperationRejection;
    const auto text = trimmed(reason);
    if (text.empty()) return failure(Rejection{Rejection::ReasonEmpty{}});
    if (hasMoreCharactersThan(text, characterLimit)) {
        return failure(Rejection{Rejection::ReasonTooLong{static_cast<std::int64_t>(characterLimit),
                                                          static_cast<std::int64_t>(characterCount(text))}});
    }
    if (hasControlCharacter(text)) return failure(Rejection{Rejection::ReasonNotPlainText{}});
    return std::string(text);
}

Result<std::string, CanvasOperationRejection> CanvasReason::validateActorName(std::string_view name) {
    using Rejection = CanvasOperationRejection;
    const auto text = trimmed(name);
    if (text.empty() || hasMoreCharactersThan(text, actorNameLimit) || hasControlCharacter(text))
        return failure(Rejection{Rejection::ActorNameInvalid{std::string(name)}});
    return std::string(text);
}

}  // namespace tarvo
