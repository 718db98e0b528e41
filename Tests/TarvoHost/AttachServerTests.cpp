#include "TarvoHost/AttachServer.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <deque>

#include "AttachClient.hpp"
#include "Eventually.hpp"
#include "Platform/Files.hpp"
#include "RunningHost.hpp"

namespace tarvo {
namespace {

using Kind = AttachFrame::Kind;

TEST(AttachFrameTests, AreReadWhateverThePiecesAndRefusedOutsideTheLimits) {
    const std::vector<AttachFrame> frames{{Kind::join, "{}"},
                                          {Kind::input, ""},
                                          {Kind::output, std::string("\0\xff\x1b[0m", 6)},
                                          {Kind::ended, std::string(AttachFrame::maxPayloadBytes, 'x')}};
    std::string bytes;
    for (const auto& frame : frames) bytes += frame.encoded();
    for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{7}, bytes.size()}) {
        AttachFrameReader reader;
        std::vector<AttachFrame> read;
        for (std::size_t at = 0; at < bytes.size(); at += piece) {
            std::string_view part = std::string_view(bytes).substr(at, piece);
            while (true) {
                auto frame = reader.next(part);
                ASSERT_TRUE(frame) << frame.error();
                if (!*frame) break;
                read.push_back(**frame);
            }
            EXPECT_TRUE(part.empty());
        }
        EXPECT_EQ(read, frames);
    }
    for (const std::string& hostile :
         {std::string("\x11\x00\x01\x00\x01", 5), std::string("\x11\xff\xff\xff\xff", 5),
          std::string("\x00\x00\x00\x00\x00", 5), std::string("GET / HTTP/1.1")}) {
        AttachFrameReader reader;
        std::string_view part = hostile;
        EXPECT_FALSE(reader.next(part));
        // For good, whatever comes after.
        part = bytes;
        EXPECT_FALSE(reader.next(part));
    }
}

/// A person's end of a joined session.
class Joined {
  public:
    Joined(const HostPaths& paths, const std::string& session) : client_(paths) {
        client_.queue({Kind::join, encodeJSON(AttachJoin{session, {31, 97}})});
        EXPECT_TRUE(client_.send());
    }
    void type(const std::string& text) {
        client_.queue({Kind::input, text});
        EXPECT_TRUE(eventually([&] { return client_.send() && client_.unsentBytes() == 0; }));
    }
    void send(AttachFrame frame) {
        client_.queue(std::move(frame));
        EXPECT_TRUE(client_.send());
    }
    /// Waits for a frame of that kind; the output on the way is collected.
    std::string payload(Kind kind) {
        std::string found;
        EXPECT_TRUE(eventually([&] {
            take();
            while (!frames_.empty()) {
                const auto frame = frames_.front();
                frames_.pop_front();
                collect(frame);
                if (frame.kind != kind) continue;
                found = frame.payload;
                return true;
            }
            return false;
        })) << "no frame "
            << static_cast<int>(kind) << " after " << output_;
        return found;
    }
    bool shows(const std::string& text) {
        return eventually([&] {
            take();
            for (; !frames_.empty(); frames_.pop_front()) collect(frames_.front());
            return output_.find(text) != std::string::npos;
        });
    }
    [[nodiscard]] bool isOver() {
        take();
        return isOver_;
    }

  private:
    /// The newest output is enough to find something in.
    void collect(const AttachFrame& frame) {
        constexpr std::size_t keptBytes = std::size_t{64} << 10;
        if (frame.kind == Kind::output) output_ += frame.payload;
        if (output_.size() > keptBytes) output_.erase(0, output_.size() - keptBytes);
    }
    void take() {
        if (isOver_) return;
        auto frames = client_.receive();
        isOver_ = !frames;
        if (frames) frames_.insert(frames_.end(), frames->begin(), frames->end());
    }

    AttachClient client_;
    std::deque<AttachFrame> frames_;
    std::string output_;
    bool isOver_ = false;
};

class AttachServerTests : public testing::Test {
  protected:
    AttachServerTests() { ::setenv("SHELL", "/bin/sh", 1); }
    ~AttachServerTests() override { ::unsetenv("SHELL"); }

    std::string session(const std::string& title) const {
        const auto made = running_.agent().call("session_create", {{"title", title}});
        EXPECT_TRUE(made.isOk()) << made;
        return made.value["id"].get<std::string>();
    }
    [[nodiscard]] Joined join(const std::string& session) const { return {running_.paths(), session}; }

    RunningHost running_;
};

TEST_F(AttachServerTests, JoinsBySeveralNamesWithWhatWasShownBefore) {
    const auto id = session("Work");
    auto first = join("Work");
    EXPECT_EQ(Json::parse(first.payload(Kind::joined))["id"], id);
    first.type("stty size; echo shown-$((40 + 2))\n");
    EXPECT_TRUE(first.shows("shown-42"));
    EXPECT_TRUE(first.shows("31 97"));
    // A second one sees the same, what was before it too, and both see what either types.
    auto second = join(id.substr(0, 8));
    EXPECT_TRUE(second.shows("shown-42"));
    second.send({Kind::resize, encodeJSON(AttachSize{50, 132})});
    second.type("stty size; echo both-$((40 + 3))\n");
    EXPECT_TRUE(first.shows("50 132"));
    EXPECT_TRUE(first.shows("both-43"));
    EXPECT_TRUE(second.shows("both-43"));
    // Whoever speaks otherwise is not told that the session is over.
    auto strange = join(id);
    EXPECT_NE(strange.payload(Kind::joined), "");
    strange.send({static_cast<Kind>(99), ""});
    EXPECT_NE(strange.payload(Kind::ended).find("of an unknown kind, 99"), std::string::npos);
    second.type("exit\n");
    EXPECT_EQ(first.payload(Kind::ended), "The session has ended.");
    EXPECT_EQ(second.payload(Kind::ended), "The session has ended.");
    EXPECT_TRUE(eventually([&] { return first.isOver(); }));
}

TEST_F(AttachServerTests, WhatCannotBeJoinedIsRefusedInWords) {
    struct stat status {};
    ASSERT_EQ(::stat(running_.paths().attachSocket().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600U);
    EXPECT_TRUE(running_.agent().call("bit_page_create", {{"title", "Note"}}).isOk());
    const auto id = session("Twice");
    session("Twice");
    session(id.substr(0, 8));
    EXPECT_NE(join("none").payload(Kind::ended).find("No session has the id or title \"none\""),
              std::string::npos);
    EXPECT_NE(join("Note").payload(Kind::ended).find("is no terminal"), std::string::npos);
    // A title may look like the beginning of an id.
    for (const auto& unclear : {std::string("Twice"), id.substr(0, 8)})
        EXPECT_NE(join(unclear).payload(Kind::ended).find("Several sessions"), std::string::npos);
    // Whoever does not speak the protocol is sent away and takes nobody else along.
    auto hostile = RawClient::onSocket(running_.paths().attachSocket());
    EXPECT_TRUE(hostile.send("GET / HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(hostile.isEnded());
    std::vector<RawClient> idle;
    for (std::size_t i = 0; i < AttachServer::maxConnections; ++i)
        idle.push_back(RawClient::onSocket(running_.paths().attachSocket()));
    EXPECT_NE(join("none").payload(Kind::ended).find("Too many"), std::string::npos);
    idle.clear();
    EXPECT_TRUE(eventually(
        [&] { return join("none").payload(Kind::ended).find("No session has") != std::string::npos; }));
}

TEST_F(AttachServerTests, AReaderThatSleepsHoldsNobodyUpAndIsToldWhatItMissed) {
    session("Busy");
    auto sleeper = join("Busy");
    EXPECT_NE(sleeper.payload(Kind::joined), "");
    auto awake = join("Busy");
    awake.type("head -c 30000000 /dev/zero | tr '\\0' x; echo; echo done-$((40 + 2))\n");
    EXPECT_TRUE(awake.shows("done-42"));
    EXPECT_GT(std::stoull(sleeper.payload(Kind::dropped)), 0U);
    EXPECT_TRUE(sleeper.shows("done-42"));
}

TEST_F(AttachServerTests, AHostThatStopsSaysSo) {
    session("Work");
    auto joined = join("Work");
    EXPECT_NE(joined.payload(Kind::joined), "");
    running_.stop();
    EXPECT_EQ(joined.payload(Kind::ended), "The host has stopped.");
    EXPECT_TRUE(joined.isOver());
    EXPECT_FALSE(fileExists(running_.paths().attachSocket()));
}

}  // namespace
}  // namespace tarvo
