#include "Canvas/CanvasElement.hpp"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tarvo {
namespace {

/// A list of texts; whatever else stands in it is passed over.
struct TextsOnly {
    template <class Source>
    static bool read(JSONDecoder<Source>& from, std::vector<std::string>& texts) {
        if (!from.in.beginArray()) return from.failInSource();
        while (from.in.nextElement()) {
            if (from.in.kind() != JSONKind::string) {
                if (!from.in.skip()) return from.failInSource();
                continue;
            }
            const auto text = from.in.string();
            if (!text) return from.failInSource();
            texts.emplace_back(*text);
        }
        return !from.in.failed() || from.failInSource();
    }
    template <class Sink>
    static void write(Sink& to, const std::vector<std::string>& texts) {
        writeJSON(to, texts);
    }
};

struct PossibleBinding {
    std::optional<std::string> id;
    std::optional<std::string> type;
};
constexpr auto possibleBinding = record(lenient(absentWhenEmpty("id", &PossibleBinding::id)),
                                        lenient(absentWhenEmpty("type", &PossibleBinding::type)));

/// A list of bindings; whatever else stands in it is passed over.
struct BindingsOnly {
    template <class Source>
    static bool read(JSONDecoder<Source>& from, std::vector<CanvasBoundElement>& bindings) {
        if (!from.in.beginArray()) return from.failInSource();
        for (std::size_t index = 0; from.in.nextElement(); ++index) {
            if (from.in.kind() != JSONKind::object) {
                if (!from.in.skip()) return from.failInSource();
                continue;
            }
            PossibleBinding binding;
            if (!possibleBinding.read(from, binding)) return from.inElement(index);
            if (binding.id && binding.type)
                bindings.push_back({*std::move(binding.id), *std::move(binding.type)});
        }
        return !from.in.failed() || from.failInSource();
    }
    template <class Sink>
    static void write(Sink& to, const std::vector<CanvasBoundElement>& bindings) {
        writeJSON(to, bindings);
    }
};

/// A whole number out of whatever number stands there, cut towards zero; one beyond 64 bits counts as
/// missing.
struct CutToInteger {
    template <class Source>
    static bool read(JSONDecoder<Source>& from, std::int64_t& value) {
        constexpr double twoTo63 = 9223372036854775808.0;
        const auto number = from.in.number();
        if (!number) return from.failInSource();
        if (*number >= -twoTo63 && *number < twoTo63) value = static_cast<std::int64_t>(*number);
        return true;
    }
    template <class Source>
    static bool read(JSONDecoder<Source>& from, Milliseconds& instant) {
        return read(from, instant.value);
    }
    template <class Sink, class T>
    static void write(Sink& to, const T& value) {
        writeJSON(to, value);
    }
};

using E = CanvasElement;
constexpr auto elementTable =
    record(rest(&E::extra), lenient(required("id", &E::id)), lenient(required("type", &E::type)),
           lenient(defaulted("x", &E::x)), lenient(defaulted("y", &E::y)),
           lenient(defaulted("width", &E::width)), lenient(defaulted("height", &E::height)),
           lenient(defaulted("angle", &E::angle)), lenient(defaulted("strokeColor", &E::strokeColor)),
           lenient(defaulted("backgroundColor", &E::backgroundColor)),
           lenient(defaulted("fillStyle", &E::fillStyle)), lenient(defaulted("strokeWidth", &E::strokeWidth)),
           lenient(defaulted("strokeStyle", &E::strokeStyle)), lenient(defaulted("roughness", &E::roughness)),
           lenient(defaulted("opacity", &E::opacity)),
           lenient(defaulted<TextsOnly>("groupIds", &E::groupIDs)), lenient(nullable("frameId", &E::frameID)),
           lenient(nullable("link", &E::link)), lenient(defaulted("isDeleted", &E::isDeleted)),
           lenient(defaulted("locked", &E::locked)), lenient(defaulted<CutToInteger>("seed", &E::seed)),
           lenient(defaulted<CutToInteger>("version", &E::version)),
           lenient(defaulted<CutToInteger>("versionNonce", &E::versionNonce)),
           lenient(defaulted<CutToInteger>("updated", &E::updated), JSONKind::number),
           lenient(defaulted<BindingsOnly>("boundElements", &E::boundElements)),
           lenient(absentWhenEmpty("text", &E::text)));

template <class Source>
bool readElement(JSONDecoder<Source>& from, CanvasElement& element) {
    const auto kind = from.in.kind();
    if (kind != JSONKind::object && kind != JSONKind::none)
        return from.fail("canvas element must be a JSON object");
    return elementTable.read(
        from, element,
        [](JSONDecoder<Source>& decoder, const CanvasElement& incomplete, std::string_view key) {
            return decoder.fail(key == "id"
                                    ? "canvas element is missing a string `id`"
                                    : "canvas element `" + incomplete.id + "` is missing a string `type`");
        });
}

}  // namespace

bool CanvasElementForm::read(JSONDecoder<JSONReader>& from, CanvasElement& element) const {
    return readElement(from, element);
}

bool CanvasElementForm::read(JSONDecoder<JSONValueReader>& from, CanvasElement& element) const {
    return readElement(from, element);
}

void CanvasElementForm::write(JSONWriter& to, const CanvasElement& element) const {
    elementTable.write(to, element);
}

void CanvasElementForm::write(JSONValueBuilder& to, const CanvasElement& element) const {
    elementTable.write(to, element);
}

JSONObject CanvasElement::jsonObject() const {
    return *encodeJSONValue(*this).objectValue();
}

CanvasRect CanvasElement::bounds() const {
    return {std::min(x, x + width), std::min(y, y + height), std::max(x, x + width), std::max(y, y + height)};
}

}  // namespace tarvo
