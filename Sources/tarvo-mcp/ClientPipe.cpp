#include "ClientPipe.hpp"

#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <new>
#include <utility>

namespace tarvo {

bool isReaderGone(short pollEvents) {
    return (pollEvents & (POLLERR | POLLHUP | POLLNVAL)) != 0;
}

ClientPipe::Next ClientPipe::next() {
    while (true) {
        const auto newline = buffer_.find('\n', scanned_);
        const bool isWhole = newline != std::string::npos;
        if (isWhole || (ended_ && start_ < buffer_.size())) {
            const auto end = isWhole ? newline : buffer_.size();
            auto line = std::string_view(buffer_).substr(start_, end - start_);
            start_ = scanned_ = isWhole ? end + 1 : end;
            if (std::exchange(discarding_, false) || line.size() > maxLineBytes_)
                return {Event::oversizedLine};
            if (line.ends_with('\r')) line.remove_suffix(1);
            return {Event::line, line};
        }
        if (ended_) return {std::exchange(discarding_, false) ? Event::oversizedLine : Event::endOfInput};
        buffer_.erase(0, std::exchange(start_, 0));
        if (discarding_ || buffer_.size() > maxLineBytes_) discardLine();
        // What one great line took is given back: the bridge lives as long as its client.
        if (buffer_.capacity() > 4 * (buffer_.size() + 65536)) buffer_.shrink_to_fit();
        scanned_ = buffer_.size();
        if (!fill()) return {Event::readerGone};
    }
}

void ClientPipe::discardLine() {
    discarding_ = true;
    scanned_ = 0;
    buffer_ = std::string();
}

/// Waits until something can be read and appends it; false when the reader of our output has gone.
bool ClientPipe::fill() {
    std::array<pollfd, 2> watched{pollfd{input_, POLLIN, 0}, pollfd{output_, 0, 0}};
    while (poll(watched.data(), watched.size(), -1) < 0) {
        if (errno != EINTR) break;
    }
    if (isReaderGone(watched[1].revents)) return false;
    std::array<char, 65536> chunk;
    const auto count = read(input_, chunk.data(), chunk.size());
    if (count <= 0) {
        ended_ = count == 0 || (errno != EAGAIN && errno != EINTR);
        return true;
    }
    const std::string_view arrived(chunk.data(), static_cast<std::size_t>(count));
    try {
        buffer_ += arrived;
    } catch (const std::bad_alloc&) {
        discardLine();
        buffer_ = arrived;
    }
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
