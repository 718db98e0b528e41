#include "TarvoHost/HTTPServer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <future>
#include <stdexcept>

#include "Eventually.hpp"
#include "Platform/Files.hpp"
#include "RawClient.hpp"
#include "TemporaryDirectory.hpp"

namespace tarvo {
namespace {

using std::chrono::milliseconds;

constexpr HTTPLimits small{.maxHeaderBytes = std::size_t{16} << 10, .maxBodyBytes = std::size_t{1} << 20};

/// A server that answers every request with what it understood of it.
class EchoServer {
  public:
    explicit EchoServer(HTTPLimits limits = small) : server_(workers_, limits) {
        port_ = server_.listenOnLoopback(0, service()).value();
        server_.start();
    }

    HTTPService service() {
        return {[this](const HTTPRequest& head) -> std::optional<HTTPReply> {
                    ++heads;
                    if (head.target == "/refused") return HTTPReply{403, "refused"};
                    return std::nullopt;
                },
                [this](const HTTPRequest& request, HTTPClientPresence& client) {
                    ++calls;
                    if (request.target == "/broken") throw std::runtime_error("broken");
                    if (whileAnswering) whileAnswering(client);
                    return HTTPReply{200, request.method + " " + request.target + " " + request.body};
                }};
    }
    [[nodiscard]] RawClient client() const { return RawClient::onPort(port_); }
    HTTPServer& server() { return server_; }

    std::function<void(HTTPClientPresence& client)> whileAnswering;
    std::atomic<int> heads = 0;
    std::atomic<int> calls = 0;

  private:
    WorkerPool workers_;
    HTTPServer server_;
    std::uint16_t port_ = 0;
};

std::string post(std::string_view body) {
    return "POST /a HTTP/1.1\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" +
           std::string(body);
}

struct Exchange {
    std::string request;
    std::string answer;
};

const std::vector<Exchange>& wellFormed() {
    static const std::vector<Exchange> exchanges = {
        {"GET /a HTTP/1.1\r\n\r\n", "GET /a "},
        {post("body"), "POST /a body"},
        {post(""), "POST /a "},
        {"POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n4;name=value\r\nbody\r\n1\r\n!\r\n0\r\nLast: "
         "1\r\n\r\n",
         "POST /a body!"},
        {"POST /a HTTP/1.1\r\ncontent-LENGTH:4\r\nX: \xff\r\n\r\nGET ", "POST /a GET "},
        {post(std::string(100'000, 'x')), "POST /a " + std::string(100'000, 'x')},
    };
    return exchanges;
}

TEST(HTTPServerTests, AnswersOneRequestAfterAnotherHoweverTheBytesArrive) {
    EchoServer echo;
    auto whole = echo.client();
    auto inBytes = echo.client();
    auto pipelined = echo.client();
    std::string all;
    for (const auto& [request, answer] : wellFormed()) {
        EXPECT_TRUE(whole.send(request));
        EXPECT_EQ(whole.reply().body, answer);
        if (request.size() < 1000) {
            EXPECT_TRUE(inBytes.trickle(request));
            EXPECT_EQ(inBytes.reply().body, answer);
        }
        all += request;
    }
    auto sender = std::async(std::launch::async, [&] { return pipelined.send(all + all); });
    EXPECT_TRUE(sender.get());
    for (int round = 0; round < 2; ++round) {
        for (const auto& [request, answer] : wellFormed()) EXPECT_EQ(pipelined.reply().body, answer);
    }
    // A client that asks for the end, or has no more to say, is let go after its answer.
    EXPECT_TRUE(whole.send("GET /a HTTP/1.1\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(whole.reply().status, 200);
    EXPECT_TRUE(whole.isEnded());
    EXPECT_TRUE(inBytes.send("GET /a HTTP/1.0\r\n\r\n"));
    EXPECT_EQ(inBytes.reply().status, 200);
    EXPECT_TRUE(inBytes.isEnded());
    pipelined.stopSending();
    EXPECT_TRUE(pipelined.isEnded());
}

struct Violation {
    const char* name;
    std::string request;
    int status;
};

TEST(HTTPServerTests, RefusesFalseFramingAndListensNoFurther) {
    const std::string line = "POST /a HTTP/1.1\r\n";
    const std::string chunked = line + "Transfer-Encoding: chunked\r\n\r\n";
    const auto withLength = [&](const std::string& value) {
        return line + "Content-Length: " + value + "\r\n\r\nbody";
    };
    std::string manyHeaders = line;
    for (int i = 0; i < 100'000; ++i) manyHeaders += "H" + std::to_string(i) + ": 1\r\n";
    const std::vector<Violation> violations = {
        {"a length beside a transfer encoding",
         line + "Content-Length: 4\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"a transfer encoding beside a length",
         line + "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n\r\n0\r\n\r\n", 400},
        {"two lengths", line + "Content-Length: 4\r\nContent-Length: 5\r\n\r\nbody", 400},
        {"the same length twice", line + "Content-Length: 4\r\nContent-Length: 4\r\n\r\nbody", 400},
        {"a list of lengths", withLength("4, 4"), 400},
        {"a signed length", withLength("+4"), 400},
        {"a negative length", withLength("-4"), 400},
        {"a hexadecimal length", withLength("0x4"), 400},
        {"an empty length", withLength(""), 400},
        {"a length beyond 64 bits", withLength("18446744073709551620"), 400},
        {"a length beyond the limit", withLength("1048577"), 413},
        {"an encoding that is not chunked", line + "Transfer-Encoding: gzip\r\n\r\n", 400},
        {"an encoding that only looks chunked", line + "Transfer-Encoding: xchunked\r\n\r\n0\r\n\r\n", 400},
        {"an encoding below chunked", line + "Transfer-Encoding: gzip, chunked\r\n\r\n0\r\n\r\n", 400},
        {"chunked twice", line + "Transfer-Encoding: chunked\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
         400},
        {"a chunk without a size", chunked + "\r\nbody\r\n", 400},
        {"a chunk's size beyond 64 bits", chunked + "11111111111111111\r\nbody\r\n", 400},
        {"a chunk longer than it says", chunked + "1\r\nbody\r\n0\r\n\r\n", 400},
        {"endless chunk extensions", chunked + "1;" + std::string(200'000, 'x'), 400},
        {"endless trailers", chunked + "0\r\n" + manyHeaders.substr(line.size()), 400},
        {"100,000 headers", manyHeaders + "\r\n", 431},
        {"one endless header", line + "A: " + std::string(100'000, 'x') + "\r\n\r\n", 431},
        {"an endless target", "GET /" + std::string(100'000, 'x') + " HTTP/1.1\r\n\r\n", 431},
        {"a blank before the colon", line + "Host : a\r\n\r\n", 400},
        {"a NUL in a header", line + std::string("A: \0\r\n\r\n", 8), 400},
        {"no version", "GET /a\r\n\r\n", 400},
        {"a version of its own", "GET /a HTTP/7.7\r\n\r\n", 400},
        {"another protocol", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03", 11), 400},
        {"something else to expect", line + "Expect: miracles\r\n\r\n", 417},
        {"what the service refuses", "POST /refused HTTP/1.1\r\nContent-Length: 4\r\n\r\n", 403},
    };
    EchoServer echo;
    for (const auto& [name, request, status] : violations) {
        auto client = echo.client();
        client.send(request + post("smuggled"));
        const auto reply = client.reply();
        EXPECT_EQ(reply.status, status) << name;
        EXPECT_NE(reply.head.find("Connection: close"), std::string::npos) << name;
        client.stopSending();
        EXPECT_TRUE(client.isEnded()) << name;
    }
    EXPECT_EQ(echo.calls, 0);
}

TEST(HTTPServerTests, ALengthThatLiesGetsNobodyElseIntoTrouble) {
    EchoServer echo({.maxBodyTime = milliseconds(100)});
    auto tooShort = echo.client();
    tooShort.send("POST /a HTTP/1.1\r\nContent-Length: 10\r\n\r\nbody");
    auto tooLong = echo.client();
    tooLong.send("POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nbody\r\n\r\n");
    EXPECT_EQ(tooLong.reply().body, "POST /a bo");
    EXPECT_EQ(tooLong.reply().status, 400);
    EXPECT_EQ(tooShort.reply().status, 408);
    auto cutOff = echo.client();
    cutOff.send("POST /a HTTP/1.1\r\nContent-Length: 10\r\n\r\nbody");
    cutOff.stopSending();
    EXPECT_TRUE(cutOff.isEnded());
    EXPECT_EQ(echo.calls, 1);
}

TEST(HTTPServerTests, AClientThatStillSendsReadsWhyItsBodyIsTooLarge) {
    EchoServer echo;
    const std::string block(1 << 20, 'x');
    auto declared = echo.client();
    declared.send("POST /a HTTP/1.1\r\nContent-Length: 209715200\r\n\r\n");
    for (int i = 0; i < 200; ++i) declared.send(block);
    EXPECT_EQ(declared.reply().status, 413);

    auto endless = echo.client();
    endless.send("POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n");
    RawClient::Reply reply;
    while (reply.status == 0 && endless.send("100000\r\n") && endless.send(block) && endless.send("\r\n"))
        reply = endless.reply(milliseconds(0));
    EXPECT_EQ((reply.status == 0 ? endless.reply() : reply).status, 413);
    // It has had the time to read its refusal, and gets no more.
    EXPECT_TRUE(eventually([&] { return !endless.send(block); }));
    EXPECT_EQ(echo.calls, 0);
}

TEST(HTTPServerTests, AHeadMayDripOnlyForSoLong) {
    EchoServer echo({.maxHeaderTime = milliseconds(150)});
    auto silent = echo.client();
    auto dripping = echo.client();
    RawClient::Reply reply;
    while (reply.status == 0 && dripping.send("x")) reply = dripping.reply(milliseconds(10));
    EXPECT_EQ(reply.status, 408);
    EXPECT_EQ(silent.reply().status, 408);
    // Whoever was served may think before asking again.
    auto kept = echo.client();
    kept.send(post("1"));
    EXPECT_EQ(kept.reply().status, 200);
    EXPECT_FALSE(kept.isEnded(milliseconds(300)));
    kept.send(post("2"));
    EXPECT_EQ(kept.reply().body, "POST /a 2");
}

TEST(HTTPServerTests, ManySlowClientsCostAWorkingOneNothing) {
    EchoServer echo;
    std::vector<RawClient> slow;
    for (int i = 0; i < 500; ++i) {
        slow.push_back(echo.client());
        ASSERT_TRUE(slow.back().send(i % 2 == 0 ? "P" : "POST /a HTTP/1.1\r\nContent-Length: 9\r\n\r\n1"));
    }
    auto working = echo.client();
    for (int i = 0; i < 200; ++i) {
        for (auto at = static_cast<std::size_t>(i); at < slow.size(); at += 200) slow[at].send("O");
        ASSERT_TRUE(working.send(post("x")));
        ASSERT_EQ(working.reply().status, 200);
    }
}

TEST(HTTPServerTests, TakesNoMoreConnectionsThanItMay) {
    EchoServer echo({.maxConnections = 2});
    auto first = echo.client();
    auto second = echo.client();
    for (auto* client : {&first, &second}) {
        client->send(post("x"));
        EXPECT_EQ(client->reply().status, 200);
    }
    EXPECT_TRUE(echo.client().isEnded());
    first.close();
    EXPECT_TRUE(eventually([&] {
        auto next = echo.client();
        return next.send(post("x")) && next.reply().status == 200;
    }));
    second.send(post("y"));
    EXPECT_EQ(second.reply().body, "POST /a y");
}

TEST(HTTPServerTests, LetsGoOfAClientThatDoesNotTakeItsAnswer) {
    EchoServer echo(
        {.maxBodyBytes = std::size_t{32} << 20, .maxConnections = 1, .maxReplyTime = milliseconds(100)});
    auto stuck = echo.client();
    ASSERT_TRUE(stuck.send(post(std::string(std::size_t{30} << 20, 'x'))));
    EXPECT_TRUE(eventually([&] {
        auto next = echo.client();
        return next.send(post("x")) && next.reply().status == 200;
    }));
    EXPECT_EQ(stuck.reply().status, 0);
}

TEST(HTTPServerTests, TellsAClientThatAsksWhetherToSendItsBody) {
    EchoServer echo;
    auto client = echo.client();
    client.send("POST /a HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(client.reply().status, 100);
    client.send("body");
    EXPECT_EQ(client.reply().body, "POST /a body");
    client.send("POST /refused HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 4\r\n\r\n");
    EXPECT_EQ(client.reply().status, 403);
}

TEST(HTTPServerTests, AnAnswerThatFailsIsA500AndTheServerGoesOn) {
    EchoServer echo;
    auto client = echo.client();
    client.send("GET /broken HTTP/1.1\r\n\r\n");
    EXPECT_EQ(client.reply().status, 500);
    client.send(post("x"));
    EXPECT_EQ(client.reply().status, 200);
}

TEST(HTTPServerTests, TellsOnceWhenAClientGoesBeforeItsAnswer) {
    std::atomic<int> notices = 0;
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::atomic<int> answering = 0;
    EchoServer echo;
    echo.whileAnswering = [&](HTTPClientPresence& client) {
        client.whenGone([&] { ++notices; });
        ++answering;
        released.wait();
    };
    auto closing = echo.client();
    auto resetting = echo.client();
    auto pipelining = echo.client();
    auto staying = echo.client();
    for (auto* client : {&closing, &resetting, &pipelining, &staying}) client->send(post("x"));
    EXPECT_TRUE(eventually([&] { return answering == 4; }));
    EXPECT_EQ(notices, 0);
    closing.close();
    EXPECT_TRUE(eventually([&] { return notices == 1; }));
    resetting.reset();
    EXPECT_TRUE(eventually([&] { return notices == 2; }));
    // What it had sent beyond its request does not hide its going.
    pipelining.send(post("y"));
    pipelining.close();
    EXPECT_TRUE(eventually([&] { return notices == 3; }));
    release.set_value();
    EXPECT_EQ(staying.reply().status, 200);
    staying.send(post("again"));
    EXPECT_EQ(staying.reply().body, "POST /a again");
    staying.close();
    // A later exchange shows that the server has dealt with the closing.
    auto other = echo.client();
    other.send(post("x"));
    EXPECT_EQ(other.reply().status, 200);
    EXPECT_EQ(notices, 3);
    EXPECT_EQ(echo.calls, 6);
}

TEST(HTTPServerTests, AWatchedClientMayPipelineItsNextRequest) {
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::atomic<bool> isAnswering = false;
    EchoServer echo;
    echo.whileAnswering = [&](HTTPClientPresence& client) {
        client.whenGone([] {});
        isAnswering = true;
        released.wait();
    };
    auto client = echo.client();
    client.send(post("1"));
    EXPECT_TRUE(eventually([&] { return isAnswering.load(); }));
    const auto great = std::string(200'000, 'x');
    auto sender = std::async(std::launch::async, [&] { return client.send(post(great) + post("3")); });
    release.set_value();
    EXPECT_EQ(client.reply().body, "POST /a 1");
    EXPECT_EQ(client.reply().body, "POST /a " + great);
    EXPECT_EQ(client.reply().body, "POST /a 3");
    EXPECT_TRUE(sender.get());
}

TEST(HTTPServerTests, StoppingLeavesCallsInFlightToEndForNobody) {
    std::promise<void> release;
    const auto released = release.get_future().share();
    std::atomic<int> notices = 0;
    std::atomic<bool> isAnswering = false;
    EchoServer echo;
    echo.whileAnswering = [&](HTTPClientPresence& client) {
        client.whenGone([&] { ++notices; });
        isAnswering = true;
        released.wait();
    };
    auto client = echo.client();
    auto idle = echo.client();
    client.send(post("x"));
    EXPECT_TRUE(eventually([&] { return isAnswering.load(); }));
    echo.server().stop();
    EXPECT_TRUE(client.isEnded());
    EXPECT_TRUE(idle.isEnded());
    EXPECT_FALSE(echo.client().isConnected());
    EXPECT_EQ(notices, 1);
    release.set_value();
}

TEST(HTTPServerTests, OnlyTheOwnerReachesTheSocketHoweverDeepItLies) {
    const TemporaryDirectory directory;
    const auto deep = directory / std::string(100, 'd') / std::string(100, 'e');
    ASSERT_TRUE(createDirectories(deep));
    const auto path = deep / "host.sock";
    ASSERT_TRUE(writeFileAtomically(path, "left over"));
    EchoServer echo;
    WorkerPool workers;
    {
        HTTPServer server(workers);
        const auto mask = ::umask(0);
        const auto listening = server.listenOnSocket(path, echo.service());
        ::umask(mask);
        ASSERT_TRUE(listening) << listening.error();
        server.start();
        struct stat status {};
        ASSERT_EQ(::stat(path.c_str(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 07777, 0600U);
        auto client = RawClient::onSocket(path);
        client.send(post("x"));
        EXPECT_EQ(client.reply().body, "POST /a x");
    }
    EXPECT_FALSE(std::filesystem::exists(path));

    HTTPServer server(workers);
    ASSERT_TRUE(createDirectories(path / "full"));
    for (const auto& bad : {path, deep / "none" / "host.sock"}) {
        const auto listening = server.listenOnSocket(bad, echo.service());
        ASSERT_FALSE(listening);
        EXPECT_NE(listening.error().find("cannot listen on " + bad.native()), std::string::npos);
    }
}

TEST(HTTPServerTests, APortThatIsTakenIsTold) {
    EchoServer echo;
    WorkerPool workers;
    HTTPServer first(workers);
    const auto port = first.listenOnLoopback(0, echo.service());
    ASSERT_TRUE(port);
    HTTPServer second(workers);
    const auto listening = second.listenOnLoopback(*port, echo.service());
    ASSERT_FALSE(listening);
    EXPECT_NE(listening.error().find("port " + std::to_string(*port)), std::string::npos);
}

}  // namespace
}  // namespace tarvo
