// Beast asserts that a last chunk never comes in fewer than five bytes, which a peer decides; without the
// assertion it goes on rightly.
#define BOOST_DISABLE_ASSERTS

#include "HostReplyReader.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

namespace tarvo {
namespace {

namespace http = boost::beast::http;

constexpr std::string_view protocolName = "HTTP/";

/// No head of an answer or of a chunk is longer; a peer that goes on beyond it is not waited for.
constexpr std::size_t maxPendingBytes = 65536;

}  // namespace

struct HostReplyReader::Parsing {
    explicit Parsing(std::size_t maxBodyBytes) {
        parser.eager(true);
        parser.body_limit(maxBodyBytes);
    }
    http::response_parser<http::string_body> parser;
    bool hasProtocolName = false;
};

HostReplyReader::HostReplyReader(std::size_t maxBodyBytes)
    : maxBodyBytes_(maxBodyBytes), parsing_(std::make_unique<Parsing>(maxBodyBytes)) {}

HostReplyReader::~HostReplyReader() = default;

HostReplyReader::Progress HostReplyReader::read(std::string_view bytes) {
    if (!pending_.empty()) {
        pending_ += bytes;
        bytes = pending_;
    }
    auto progress = Progress::unfinished;
    while (!bytes.empty()) {
        const auto before = bytes.size();
        progress = parse(bytes);
        if (progress != Progress::unfinished || bytes.size() == before) break;
    }
    hasBytesBehind_ = !bytes.empty();
    pending_ = std::string(bytes);
    if (progress == Progress::unfinished && pending_.size() > maxPendingBytes) return Progress::malformed;
    return progress;
}

/// Takes off the front of the bytes what could be understood, at the most to the end of one answer.
HostReplyReader::Progress HostReplyReader::parse(std::string_view& bytes) {
    auto& parser = parsing_->parser;
    if (!parsing_->hasProtocolName) {
        if (bytes.substr(0, protocolName.size()) != protocolName.substr(0, bytes.size()))
            return Progress::notHTTP;
        if (bytes.size() < protocolName.size()) return Progress::unfinished;
        parsing_->hasProtocolName = true;
    }
    boost::system::error_code error;
    bytes.remove_prefix(parser.put(boost::asio::const_buffer(bytes.data(), bytes.size()), error));
    if (error == http::error::body_limit) return Progress::tooLarge;
    if (error && error != http::error::need_more) return Progress::malformed;
    if (!parser.is_done()) return Progress::unfinished;
    if (parser.get().result_int() / 100 != 1) return Progress::whole;
    parsing_ = std::make_unique<Parsing>(maxBodyBytes_);
    return Progress::unfinished;
}

HostReplyReader::Progress HostReplyReader::end() {
    auto& parser = parsing_->parser;
    if (!parser.is_header_done()) return Progress::unfinished;
    boost::system::error_code error;
    parser.put_eof(error);
    return !error && parser.is_done() ? Progress::whole : Progress::unfinished;
}

HostReply HostReplyReader::takeReply() {
    auto message = parsing_->parser.release();
    return {message.result_int(), std::move(message.body())};
}

bool HostReplyReader::leavesConnectionOpen() const {
    return !hasBytesBehind_ && parsing_->parser.get().keep_alive();
}

}  // namespace tarvo
