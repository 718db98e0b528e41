#include "ClientPipe.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>

namespace tarvo {

bool isReaderGone(short pollEvents) {
    return (pollEvents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

ClientPipe::Next ClientPipe::next() {
    while (true) {
        const auto newline = buffer_.find('\n', scanned_);
        if (newline != std::string::npos || (ended_ && !buffer_.empty())) {
            const auto end = newline != std::string::npos ? newline : buffer_.size();
            std::string line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            // What one great line took is given back: the bridge lives as long as its client.
            if (buffer_.capacity() > 4 * (buffer_.size() + 65536)) buffer_.shrink_to_fit();
            scanned_ = 0;
            if (std::exchange(discarding_, false)) return {Event::oversizedLine, {}};
            if (line.ends_with('\r')) line.pop_back();
            return {Event::line, std::move(line)};
        }
        if (ended_) return {discarding_ ? Event::oversizedLine : Event::endOfInput, {}};
        if (buffer_.size() > maxLineBytes_) discarding_ = true;
        if (discarding_) buffer_.clear();
        scanned_ = buffer_.size();
        if (!fill()) return {Event::readerGone, {}};
    }
}

/// Waits until something can be read and appends it; false when the reader of our output has gone.
bool ClientPipe::fill() {
    std::array<pollfd, 2> watched{pollfd{input_, POLLIN, 0}, pollfd{output_, 0, 0}};
    while (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) break;
    }
    if (isReaderGone(watched[1].revents)) return false;
    constexpr std::size_t chunk = 16384;
    const auto before = buffer_.size();
    buffer_.resize(before + chunk);
    ssize_t count = 0;
    do count = read(input_, buffer_.data() + before, chunk);
    while (count < 0 && errno == EINTR);
    buffer_.resize(before + (count > 0 ? static_cast<std::size_t>(count) : 0));
    if (count <= 0) ended_ = count == 0 || errno != EAGAIN;
    return true;
}

bool ClientPipe::write(std::string_view text) {
    char lineFeed = '\n';
    std::array<iovec, 2> parts{iovec{const_cast<char*>(text.data()), text.size()}, iovec{&lineFeed, 1}};
    std::size_t first = parts[0].iov_len == 0 ? 1 : 0;
    while (first < parts.size()) {
        const auto written = writev(output_, &parts[first], static_cast<int>(parts.size() - first));
        if (written < 0 && errno == EAGAIN) {
            pollfd watched{output_, POLLOUT, 0};
            poll(&watched, 1, -1);
            continue;
        }
        if (written < 0 && errno != EINTR) return false;
        for (auto left = written > 0 ? static_cast<std::size_t>(written) : 0;
             left > 0 && first < parts.size();) {
            auto& part = parts[first];
            const auto step = std::min(left, part.iov_len);
            part.iov_base = static_cast<char*>(part.iov_base) + step;
            part.iov_len -= step;
            left -= step;
            if (part.iov_len == 0) ++first;
        }
    }
    return true;
}

}  // namespace tarvo
