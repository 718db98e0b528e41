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
        /// `line` holds the next line without its line feed.
        line,
        /// A line over the limit came by and was let go.
        oversizedLine,
        /// The client closed its writing end; everything it sent was handed out.
        endOfInput,
        /// Nobody reads what we write any more.
        readerGone,
    };
    struct Next {
        Event event;
        std::string line;
    };
    /// Waits for the next line, and for the reader's going at the same time.
    Next next();

    /// Writes the text and a line feed; false when nobody reads any more.
    bool write(std::string_view text);

    [[nodiscard]] int output() const { return output_; }

  private:
    bool fill();

    int input_;
    int output_;
    std::size_t maxLineBytes_;
    std::string buffer_;
    std::size_t scanned_ = 0;
    bool discarding_ = false;
    bool ended_ = false;
};

/// True when the other end of a pipe or socket that we write to is closed for good.
bool isReaderGone(short pollEvents);

}  // namespace tarvo
