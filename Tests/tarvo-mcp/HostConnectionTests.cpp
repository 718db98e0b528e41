#include "HostConnection.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Platform/Result.hpp"
#include "RawHost.hpp"

namespace tarvo {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view head = "POST /mcp/rpc HTTP/1.1\r\nContent-Length: 2\r\n\r\n";
constexpr std::string_view body = "{}";

std::string describe(const HostExchange& exchange) {
    return std::visit(
        overloaded{
            [](const HostReply& reply) { return std::to_string(reply.status) + ' ' + reply.body; },
            [](const TransportError& error) { return MCPForwardDiagnostics::message(error); },
            [](const HostTimedOut&) { return std::string("out of time"); },
            [](const ClientGone&) { return std::string("client gone"); },
        },
        exchange);
}

std::string call(HostConnection& connection, const RawHost& host) {
    return describe(connection.exchange(host.port(), head, body));
}

struct Answer {
    const char* name;
    std::string bytes;
    bool closes;
    std::string outcome;
    bool isKept = false;
};

const std::string lost = "The network connection was lost.";
const std::string tooLarge = "resource exceeds maximum size";
const std::string unreadable = "cannot parse response";

std::vector<Answer> answers() {
    const std::string ok = "HTTP/1.1 200 OK\r\n";
    const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
    return {
        {"plain", okReply("[1]"), false, "200 [1]", true},
        {"empty", okReply(""), false, "200 ", true},
        {"no content", "HTTP/1.1 204 No Content\r\n\r\n", false, "204 ", true},
        {"another status", "HTTP/1.1 500 Oh\r\nContent-Length: 1\r\n\r\nx", false, "500 x", true},
        {"asks to close", ok + "Connection: close\r\nContent-Length: 1\r\n\r\nx", false, "200 x"},
        {"an older version", "HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx", false, "200 x"},
        {"no length", ok + "\r\n[1]", true, "200 [1]"},
        {"no length and no body", ok + "\r\n", true, "200 "},
        {"length too long", ok + "Content-Length: 9\r\n\r\n[1]", true, lost},
        {"chunks", chunked + "2;x=y\r\n[1\r\n1\r\n]\r\n0\r\nTrailer: 1\r\n\r\n", false, "200 [1]", true},
        {"the last chunk alone", chunked + "0\r\n\r\n", false, "200 ", true},
        {"chunks cut off", chunked + "2\r\n[1\r\n", true, lost},
        {"bad chunk", chunked + "zz\r\n", false, unreadable},
        {"interim answers",
         "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early\r\nLink: x\r\n\r\n" + okReply("x"), false, "200 x",
         true},
        {"only an interim answer", "HTTP/1.1 100 Continue\r\n\r\n", true, lost},
        {"nothing", "", true, lost},
        {"half a head", ok + "Content-Le", true, lost},
        {"another tongue", "SSH-2.0-OpenSSH\r\n", false, "0 "},
        {"another tongue later", "HTTP/1.1 100 Continue\r\n\r\n+OK\r\n", false, "0 "},
        {"a newer version", "HTTP/2.0 200 OK\r\n\r\n", false, unreadable},
        {"two lengths", ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nxx", false, unreadable},
        {"an endless head", ok + "X: " + std::string(20'000, 'x'), false, unreadable},
        {"a length over the limit", ok + "Content-Length: 1001\r\n\r\n", false, tooLarge},
        {"chunks over the limit", chunked + "3E9\r\n" + std::string(1001, 'x'), false, tooLarge},
        {"no length and over the limit", ok + "\r\n" + std::string(1001, 'x'), false, tooLarge},
        {"up to the limit", okReply(std::string(1000, 'x')), false, "200 " + std::string(1000, 'x'), true},
    };
}

TEST(HostConnectionTests, EveryAnswerIsReadToItsEndHoweverItArrives) {
    for (const bool isSlow : {false, true}) {
        for (const auto& answer : answers()) {
            const auto script = [&](RawPeer& peer) {
                while (!peer.readRequest().empty()) {
                    if (isSlow && answer.bytes.size() < 300) {
                        peer.sendByteByByte(answer.bytes, 100us);
                    } else {
                        peer.send(answer.bytes);
                    }
                    if (answer.closes) return;
                }
            };
            const RawHost host(script);
            HostConnection connection(-1, {.silence = 5s, .total = 5s, .maxBodyBytes = 1000});
            EXPECT_EQ(call(connection, host), answer.outcome) << answer.name;
            EXPECT_EQ(call(connection, host), answer.outcome) << answer.name << ", second call";
            EXPECT_EQ(host.requests(), 2) << answer.name;
            EXPECT_EQ(host.connections(), answer.isKept ? 1 : 2) << answer.name;
        }
    }
}

TEST(HostConnectionTests, AConnectionThatWasClosedMeanwhileIsMadeAnew) {
    const RawHost host([](RawPeer& peer) {
        peer.readRequest();
        peer.send(okReply("x"));
    });
    HostConnection connection(-1);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(call(connection, host), "200 x");
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_EQ(host.requests(), 20);
}

TEST(HostConnectionTests, ARequestThatGotNoAnswerIsNotSentAgain) {
    const RawHost host([](RawPeer& peer) {
        peer.readRequest();
        peer.send(okReply("x"));
        peer.readRequest();
    });
    HostConnection connection(-1);
    EXPECT_EQ(call(connection, host), "200 x");
    EXPECT_EQ(call(connection, host), lost);
    EXPECT_EQ(host.requests(), 2);
    EXPECT_EQ(call(connection, host), "200 x");
    EXPECT_EQ(host.connections(), 2);
}

TEST(HostConnectionTests, WhatStandsBehindAnAnswerIsNotTakenForTheNext) {
    for (const auto pause : {0ms, 10ms}) {
        const RawHost host([&](RawPeer& peer) {
            peer.readRequest();
            peer.send(okReply("x") + (pause == 0ms ? okReply("behind") : ""));
            std::this_thread::sleep_for(pause);
            peer.send(okReply("later"));
            peer.waitForClose();
        });
        HostConnection connection(-1);
        EXPECT_EQ(call(connection, host), "200 x");
        std::this_thread::sleep_for(5 * pause);
        EXPECT_EQ(call(connection, host), "200 x");
        EXPECT_EQ(host.connections(), 2);
    }
}

TEST(HostConnectionTests, SilenceAndTricklingBothComeToAnEnd) {
    const RawHost::Script scripts[] = {
        [](RawPeer& peer) { peer.waitForClose(); },
        [](RawPeer& peer) {
            peer.send("HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n1");
            peer.waitForClose();
        },
        [](RawPeer& peer) {
            peer.send("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n");
            while (peer.sendByteByByte("x", 5ms)) {}
        },
        [](RawPeer& peer) {
            while (peer.send("HTTP/1.1 100 Continue\r\n\r\n")) {}
        },
    };
    const std::string outcomes[] = {"The request timed out.", "The request timed out.", "out of time",
                                    "out of time"};
    for (std::size_t i = 0; i < std::size(scripts); ++i) {
        const RawHost host(scripts[i]);
        HostConnection connection(-1, {.silence = 100ms, .total = 300ms});
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(call(connection, host), outcomes[i]) << i;
        EXPECT_GE(std::chrono::steady_clock::now() - begin, i < 2 ? 100ms : 300ms);
    }
}

TEST(HostConnectionTests, ARefusalBeforeTheWholeRequestWasReadIsHeard) {
    const std::string refusal = "HTTP/1.1 413 Too Large\r\nContent-Length: 3\r\n\r\nbig";
    const std::string great(40'000'000, 'x');
    for (const bool closes : {true, false}) {
        for (int i = 0; i < (closes ? 5 : 1); ++i) {
            const RawHost host([&](RawPeer& peer) {
                std::string some;
                peer.readSome(some);
                peer.send(refusal);
                if (!closes) std::this_thread::sleep_for(100ms);
            });
            HostConnection connection(-1, {.silence = 5s, .total = 5s});
            EXPECT_EQ(describe(connection.exchange(host.port(), head, great)), "413 big");
            EXPECT_EQ(describe(connection.exchange(host.port(), head, great)), "413 big");
            EXPECT_EQ(host.connections(), 2);
        }
    }
}

TEST(HostConnectionTests, GreatRequestsAndAnswersArriveWhole) {
    std::string great;
    for (int i = 0; great.size() < 20'000'000; ++i) great += std::to_string(i) + ',';
    const RawHost host([&](RawPeer& peer) {
        const auto request = peer.readRequest();
        peer.send(okReply(request.substr(request.find("\r\n\r\n") + 4)));
        peer.waitForClose();
    });
    HostConnection connection(-1);
    const auto greatHead = "POST / HTTP/1.1\r\nContent-Length: " + std::to_string(great.size()) + "\r\n\r\n";
    EXPECT_TRUE(describe(connection.exchange(host.port(), greatHead, great)) == "200 " + great);
}

TEST(HostConnectionTests, AnotherPortIsAnotherConnectionAndADeadOneASessionThatEnded) {
    const RawHost first(RawHost::answeringAll(okReply("first")));
    const RawHost second(RawHost::answeringAll(okReply("second")));
    HostConnection connection(-1);
    EXPECT_EQ(call(connection, first), "200 first");
    EXPECT_EQ(call(connection, second), "200 second");
    EXPECT_EQ(call(connection, first), "200 first");
    EXPECT_EQ(describe(connection.exchange(deadPort(), head, body)),
              "TARVO session ended — restart this agent's session in TARVO, then reconnect.");
    EXPECT_EQ(call(connection, first), "200 first");
}

TEST(HostConnectionTests, ACallEndsWhenItsReaderGoes) {
    std::array<int, 2> ends{};
    ASSERT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0);
    FileDescriptor reader(ends[0]);
    const FileDescriptor writer(ends[1]);
    const RawHost host([&](RawPeer& peer) {
        peer.readRequest();
        reader.close();
        peer.waitForClose();
    });
    HostConnection connection(writer.number());
    EXPECT_EQ(call(connection, host), "client gone");
}

}  // namespace
}  // namespace tarvo
