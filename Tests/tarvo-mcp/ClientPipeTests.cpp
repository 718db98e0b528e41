#include "ClientPipe.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "Platform/FileDescriptor.hpp"

namespace tarvo {
namespace {

using Event = ClientPipe::Event;

struct Pipe {
    explicit Pipe(int flags = 0) {
        std::array<int, 2> ends{};
        if (::pipe2(ends.data(), O_CLOEXEC | flags) != 0) throw std::runtime_error("no pipe");
        reading = FileDescriptor(ends[0]);
        writing = FileDescriptor(ends[1]);
    }
    FileDescriptor reading;
    FileDescriptor writing;
};

class ClientPipeTests : public ::testing::Test {
  protected:
    void SetUp() override { ::signal(SIGPIPE, SIG_IGN); }

    /// All that the pipe hands out of an input that comes in pieces of that size and then ends; a line too
    /// long shows as "!".
    static std::vector<std::string> linesOf(const std::string& input, std::size_t piece, std::size_t limit) {
        Pipe in;
        const Pipe out;
        std::thread feeder([&] {
            for (std::size_t at = 0; at < input.size(); at += piece) {
                const auto part = input.substr(at, piece);
                EXPECT_EQ(::write(in.writing.number(), part.data(), part.size()),
                          static_cast<ssize_t>(part.size()));
            }
            in.writing.close();
        });
        ClientPipe pipe(in.reading.number(), out.writing.number(), limit);
        std::vector<std::string> lines;
        for (auto next = pipe.next(); next.event != Event::endOfInput; next = pipe.next())
            lines.emplace_back(next.event == Event::oversizedLine ? "!" : next.line);
        feeder.join();
        return lines;
    }
};

TEST_F(ClientPipeTests, LinesAreTheSameHoweverTheyArrive) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"", {}},
        {"\n", {""}},
        {"a\n\n b\t\r\n\r\nlast", {"a", "", " b\t", "", "last"}},
        {"a\rb\n\r\r\nlast\r", {"a\rb", "\r", "last"}},
        {std::string("\0\n\xFF\n", 4), {std::string(1, '\0'), "\xFF"}},
        {"0123456789\n01234567890\n0123456789012345678901234567890123456789\nok\n",
         {"0123456789", "!", "!", "ok"}},
        {"ok\n01234567890123456789", {"ok", "!"}},
        {"012345678901", {"!"}},
    };
    for (const std::size_t piece : {1U, 2U, 7U, 100U}) {
        for (const auto& [input, lines] : cases) EXPECT_EQ(linesOf(input, piece, 10), lines) << piece;
    }
}

TEST_F(ClientPipeTests, GreatLinesPassAndGreaterOnesAreLetGo) {
    const std::string great(3'000'000, 'x');
    const auto lines = linesOf(great + "\n" + great + "x\nsmall\n" + great, 60'000, great.size());
    EXPECT_TRUE((lines == std::vector<std::string>{great, "!", "small", great}));
}

TEST_F(ClientPipeTests, AReaderThatGoesIsNoticedWhileIdle) {
    const Pipe in;
    Pipe out;
    ClientPipe pipe(in.reading.number(), out.writing.number());
    std::thread leaving([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        out.reading.close();
    });
    EXPECT_EQ(pipe.next().event, Event::readerGone);
    leaving.join();
    EXPECT_FALSE(pipe.write("nobody hears this"));
}

TEST_F(ClientPipeTests, AWholeLineGoesOutThoughTheReaderIsSlowAndTheDescriptorDoesNotBlock) {
    const Pipe in;
    Pipe out(O_NONBLOCK);
    ClientPipe pipe(in.reading.number(), out.writing.number());
    std::string received;
    std::thread reader([&] {
        std::array<char, 4096> chunk;
        while (received.empty() || received.back() != '\n') {
            const auto count = ::read(out.reading.number(), chunk.data(), chunk.size());
            if (count > 0) received.append(chunk.data(), static_cast<std::size_t>(count));
        }
    });
    const std::string great(1'000'000, 'x');
    EXPECT_TRUE(pipe.write(great));
    reader.join();
    EXPECT_TRUE(received == great + "\n");
    EXPECT_TRUE(pipe.write(""));
}

}  // namespace
}  // namespace tarvo
