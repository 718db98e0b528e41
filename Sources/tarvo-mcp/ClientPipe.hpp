#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarvo {

/// The client's side of the bridge: one message a line comes in, at most one line goes out.
class ClientPipe {
  public:
    ClientPipe(int input, int output, std::size_t maxLineBytes = std::size_t{128} << 20)
        : input_(input), output_(output), maxLineBytes_(maxLineBytes) {}

    enum class Event {
        /// `line` holds the next line without its line feed (or carriage return and line feed).
        line,
        /// A line over the limit, or too long for the memory at hand, came by and was let go.
        oversizedLine,
        /// The client closed its writing end; everything it sent was handed out.
        endOfInput,
        /// Nobody reads what we write any more.
        readerGone,
    };
    struct Next {
        Event event;
        /// Good until the next call.
        std::string_view line{};
    };
    /// Waits for the next line, and for the reader's going at the same time.
    Next next();

    /// Writes the text and a line feed; false when nobody reads any more.
    bool write(std::string_view text);

  private:
    bool fill();
    void discardLine();

    int input_;
    int output_;
    std::size_t maxLineBytes_;
    std::string buffer_;
    /// Where the next line begins, and up to where no line feed was found.
    std::size_t start_ = 0;
    std::size_t scanned_ = 0;
    bool discarding_ = false;
    bool ended_ = false;
};

/// True when the other end of a pipe or socket that we write to is closed for good.
bool isReaderGone(short pollEvents);

}  // namespace tarvo
