#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "JSON/JSONCodec.hpp"
#include "Platform/Result.hpp"

namespace tarvo {

/// What a person's terminal and a host say to each other while one is joined to a session. On the wire a
/// frame is its kind, one byte, the length of its payload, four bytes with the most significant first, and
/// the payload.
struct AttachFrame {
    enum class Kind : std::uint8_t {
        // To the host.
        join = 1,    ///< The first: an `AttachJoin`.
        input = 2,   ///< Bytes to be typed.
        resize = 3,  ///< An `AttachSize`.
        // From the host.
        joined = 16,   ///< The answer to `join`: an `AttachJoined`.
        output = 17,   ///< Bytes that the terminal put out.
        dropped = 18,  ///< So many bytes, in decimal digits, are left out here: they came too fast.
        notice = 19,   ///< A line for the person: what was typed did not get through, for example.
        ended = 20,    ///< The last, with a line for the person: the session is over, or was refused.
    };
    static constexpr std::size_t headBytes = 5;
    /// Longer ones are an error, whatever they are.
    static constexpr std::size_t maxPayloadBytes = std::size_t{64} << 10;

    Kind kind = Kind::output;
    std::string payload{};

    bool operator==(const AttachFrame&) const = default;

    [[nodiscard]] static bool isKind(std::uint8_t number);
    /// Its bytes on the wire. The payload must be within the limit.
    [[nodiscard]] std::string encoded() const;
};

struct AttachSize {
    std::int64_t rows = 0;
    std::int64_t columns = 0;
};
template <>
inline constexpr auto wire<AttachSize> = record(required("rows", &AttachSize::rows),
                                                required("columns", &AttachSize::columns));

/// Which session, by its id, the beginning of it, or its title.
struct AttachJoin {
    std::string session;
    AttachSize size;
};
template <>
inline constexpr auto wire<AttachJoin> = record(required("session", &AttachJoin::session),
                                                required("size", &AttachJoin::size));

struct AttachJoined {
    std::string id;
    std::string title;
};
template <>
inline constexpr auto wire<AttachJoined> = record(required("id", &AttachJoined::id),
                                                  required("title", &AttachJoined::title));

/// Puts frames together from bytes as they come, in pieces of any size. Holds one frame at most.
class AttachFrameReader {
  public:
    /// Takes bytes from the front of `bytes` until a frame is whole or none are left. Gives the frame, if
    /// there is one; the error is a sentence, and nothing more can be read after it.
    Result<std::optional<AttachFrame>, std::string> next(std::string_view& bytes);

  private:
    std::string held_;
    bool isBroken_ = false;
};

}  // namespace tarvo
