#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tarvo {

struct HostReply {
    unsigned status = 0;
    std::string body;
};

/// Takes the bytes of one HTTP/1.x answer as they arrive, however they are cut, and hands out the whole of
/// it. Interim answers (100 Continue and its like) are passed over.
class HostReplyReader {
  public:
    enum class Progress {
        /// More bytes, or the peer's closing, may still make it whole.
        unfinished,
        whole,
        /// What came does not begin as HTTP does.
        notHTTP,
        /// It began as HTTP and broke its rules later on.
        malformed,
        /// The body is, or says that it will be, longer than the limit.
        tooLarge,
    };

    explicit HostReplyReader(std::size_t maxBodyBytes);
    ~HostReplyReader();
    HostReplyReader(const HostReplyReader&) = delete;
    HostReplyReader& operator=(const HostReplyReader&) = delete;

    /// May be called as long as the answer is unfinished.
    Progress read(std::string_view bytes);
    /// The peer has closed its end, which makes an answer without a length whole; any other stays unfinished.
    Progress end();

    /// The answer once it is whole; to be taken once.
    [[nodiscard]] HostReply takeReply();
    /// True when the peer keeps the connection for another request and nothing stood behind the answer.
    [[nodiscard]] bool leavesConnectionOpen() const;

  private:
    struct Parsing;

    Progress parse(std::string_view& bytes);

    std::size_t maxBodyBytes_;
    std::unique_ptr<Parsing> parsing_;
    /// Bytes of a head or a chunk's head that can be understood only together with what follows.
    std::string pending_;
    bool hasBytesBehind_ = false;
};

}  // namespace tarvo
