#include <string>

#include "Mesh/ProviderOutput.hpp"
#include "Mesh/ProviderOutputLines.hpp"
#include "Mesh/UTF8ByteBudget.hpp"
#include "Text/UTF8.hpp"

namespace tarvo::ProviderReplyExtractor {
namespace {

namespace Lines = ProviderOutputLines;

/// The text gathered so far, of which only so much is kept.
class GatheredReply {
  public:
    /// The texts of one frame. Frames stand on lines of their own.
    void add(std::string_view frame) {
        if (frame.empty()) return;
        if (isBegun_) append("\n");
        isBegun_ = true;
        append(frame);
    }
    [[nodiscard]] bool isEmpty() const { return !isBegun_; }
    [[nodiscard]] Reply taken(Kind kind) && { return {std::move(text_), kind, droppedBytes_}; }

  private:
    void append(std::string_view more) {
        // Behind the first cut nothing is taken any more: a text with a gap in it would be another one.
        const auto room = droppedBytes_ == 0 ? maxStructuredBytes - text_.size() : 0;
        const auto [kept, dropped] = UTF8ByteBudget::prefix(more, static_cast<std::int64_t>(room));
        text_ += kept;
        droppedBytes_ += dropped;
    }

    std::string text_;
    std::size_t droppedBytes_ = 0;
    bool isBegun_ = false;
};

/// The `text` of an item whose `type` is "text", put behind what is there.
void readTextItem(JSONReader& reader, std::string& texts) {
    bool isText = false;
    std::optional<std::string> text;
    Lines::readMembers(reader, [&](std::string_view name) {
        if (name == "type") {
            isText = Lines::readText(reader) == "text";
        } else if (name == "text") {
            text = Lines::readText(reader);
        } else {
            reader.skip();
        }
    });
    if (isText && text) texts += *text;
}

void readAssistantContent(JSONReader& reader, std::string& texts) {
    if (reader.kind() != JSONKind::array) {
        reader.skip();
        return;
    }
    if (!reader.beginArray()) return;
    while (reader.nextElement()) readTextItem(reader, texts);
}

void readAssistantFrame(JSONReader& reader, std::string& texts) {
    texts.clear();
    Lines::readMembers(reader, [&](std::string_view name) {
        if (name != "message") {
            reader.skip();
            return;
        }
        texts.clear();
        Lines::readMembers(reader, [&](std::string_view member) {
            if (member == "content") {
                readAssistantContent(reader, texts);
            } else {
                reader.skip();
            }
        });
    });
}

GatheredReply strictReply(std::string_view output) {
    GatheredReply reply;
    std::string texts;
    Lines::findFirst(output, [&](std::string_view line) {
        if (Lines::isOfType(line, "assistant") &&
            Lines::readLine(line, [&](JSONReader& reader) { readAssistantFrame(reader, texts); }))
            reply.add(texts);
        return false;
    });
    return reply;
}

/// The texts under `text` anywhere in the next value, a line each. An object that calls itself reasoning
/// holds what the provider's model thought, which is no reply. The reader bounds the depth.
void harvest(JSONReader& reader, std::string& texts) {
    if (reader.kind() == JSONKind::array) {
        if (!reader.beginArray()) return;
        while (reader.nextElement()) harvest(reader, texts);
        return;
    }
    const auto before = texts.size();
    bool isReasoning = false;
    Lines::readMembers(reader, [&](std::string_view name) {
        if (name == "type") {
            isReasoning = Lines::readText(reader) == "reasoning";
        } else if (name == "text" && reader.kind() == JSONKind::string) {
            const auto text = reader.string();
            if (!text || text->empty()) return;
            if (!texts.empty()) texts += '\n';
            texts += *text;
        } else {
            harvest(reader, texts);
        }
    });
    if (isReasoning) texts.resize(before);
}

GatheredReply harvestedReply(std::string_view output) {
    GatheredReply reply;
    std::string texts;
    Lines::findFirst(output, [&](std::string_view line) {
        const bool isJSON = Lines::readLine(line, [&](JSONReader& reader) {
            texts.clear();
            harvest(reader, texts);
        });
        if (isJSON) reply.add(texts);
        return false;
    });
    return reply;
}

Reply rawReply(std::string_view output) {
    constexpr auto limit = static_cast<std::int64_t>(maxRawBytes);
    const auto [kept, dropped] = UTF8ByteBudget::prefix(output, limit);
    auto text = repaired(kept);
    // What stands for a broken byte is longer than it.
    const auto [fitting, cut] = UTF8ByteBudget::prefix(text, limit);
    if (cut == 0) return {std::move(text), Kind::raw, dropped};
    return {std::string(fitting), Kind::raw, dropped + cut};
}

}  // namespace

Reply extract(std::string_view standardOutput, std::string_view providerID) {
    const auto format = ProviderOutputFormatMatrix::replyFormat(providerID);
    if (format == ProviderReplyFormat::rawText) return rawReply(standardOutput);
    if (auto strict = strictReply(standardOutput); !strict.isEmpty())
        return std::move(strict).taken(Kind::strict);
    if (format == ProviderReplyFormat::structuredJSONLinesUnverified) {
        if (auto harvested = harvestedReply(standardOutput); !harvested.isEmpty())
            return std::move(harvested).taken(Kind::harvested);
    }
    return rawReply(standardOutput);
}

}  // namespace tarvo::ProviderReplyExtractor
