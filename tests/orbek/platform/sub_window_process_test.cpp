/*
 * Covers both ends of the JSON line protocol between the program and a window running in a child
 * process. SubWindowProcessTest starts a helper program in a named mode, makes calls and collects
 * the results in Outcome objects. SubWindowChannelTest puts the child's end between two pipes in
 * this process, so it can feed raw bytes and inspect the exact lines written back. Replies and
 * signals arrive through the Qt event loop, so the tests wait with helpers that keep it running
 * instead of sleeping.
 */
#include "orbek/platform/sub_window_channel.h"
#include "orbek/platform/sub_window_process.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <optional>
#include <unistd.h>

using namespace orbek;

namespace {

const QString kChild = QStringLiteral(ORBEK_BIN_DIR "/orbek_test_child");

// The mode is pasted into the JSON without escaping, so it must not contain quotes or backslashes.
QString launch(const char* mode)
{
    return QStringLiteral(R"({"type":"test","mode":"%1"})").arg(QLatin1String(mode));
}

// An array nested depth levels deep.
Json nestedArray(int depth)
{
    // Built from the inside out: depth 1 gives [], depth 3 gives [[[]]].
    Json value = Json::array();
    for (int i = 1; i < depth; ++i) {
        Json outer = Json::array();
        outer.push_back(std::move(value));
        value = std::move(outer);
    }
    return value;
}

// One call's outcome, filled in by its handler.
struct Outcome
{
    // Empty until the handler runs, which keeps "no reply yet" apart from a reply that reports
    // failure.
    std::optional<SubWindowReply> reply;
    // The returned handler holds a pointer to this object, so an Outcome must neither move nor go
    // away while its call can still be answered.
    SubWindow::ReplyHandler handler()
    {
        return [this](const SubWindowReply& r) {
            EXPECT_FALSE(reply.has_value()) << "handler ran twice";
            reply = r;
        };
    }
    bool waitFor(int ms = 5000)
    {
        return QTest::qWaitFor([this] { return reply.has_value(); }, ms);
    }
};

class SubWindowProcessTest : public ::testing::Test
{
protected:
    // Pass waitReady as false when the test needs to attach a spy before the child reports, or
    // when the child exits early or never reports ready. The checks are EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::unique_ptr<SubWindowProcess> startChild(const char* mode, bool waitReady = true)
    {
        auto w = std::make_unique<SubWindowProcess>();
        w->setProgram(kChild);
        EXPECT_TRUE(w->start(launch(mode)));
        if (waitReady) {
            EXPECT_TRUE(QTest::qWaitFor([&] { return w->isReady(); }, 10000)) << mode;
        }
        return w;
    }
};

TEST_F(SubWindowProcessTest, ReadyHandshakeThenAnswersEachCallByItsId)
{
    auto w = startChild("answer", false);
    QSignalSpy ready(w.get(), &SubWindow::ready);
    ASSERT_TRUE(ready.wait(10000));
    EXPECT_TRUE(w->isReady());
    EXPECT_TRUE(w->isRunning());
    EXPECT_FALSE(w->identifier().isEmpty());

    // A slow answer first, a quick one second: each handler gets its own answer.
    Outcome slow, quick, printed;
    const qint64 slowId = w->call("later", 300, SubWindow::noTimeout, nullptr, slow.handler());
    const Json arg = Json::parse(R"({"content":"Amazing grace","elements":[{"id":"e1","px":1.5}],"ü":"ß"})");
    const qint64 quickId = w->call("echo", arg, 2000, nullptr, quick.handler());
    // Output the child prints to stdout must not reach the channel.
    w->call("print", "x", 2000, nullptr, printed.handler());
    EXPECT_NE(slowId, quickId);
    EXPECT_GT(slowId, 0);

    ASSERT_TRUE(quick.waitFor());
    // The later call has finished first, so answers are matched by id and not by order of sending.
    EXPECT_FALSE(slow.reply.has_value());
    ASSERT_TRUE(quick.reply->answered());
    // The whole argument comes back, including the non-ASCII key and value, so the encoding holds
    // in both directions.
    EXPECT_EQ(quick.reply->result, (Json{{"method", "echo"}, {"arg", arg}}));

    ASSERT_TRUE(slow.waitFor());
    ASSERT_TRUE(slow.reply->answered());
    EXPECT_EQ(slow.reply->result, "late");
    ASSERT_TRUE(printed.waitFor());
    EXPECT_TRUE(printed.reply->answered());
    EXPECT_EQ(w->pendingCallCount(), 0);
}

// The child echoes the argument two levels down ({"result":{"arg":...}}): an answer nested up to
// 256 levels arrives, one nested deeper is dropped as no message.
TEST_F(SubWindowProcessTest, AnswersNestedDeeperThanTheLimitAreDropped)
{
    auto w = startChild("answer");
    Outcome within;
    // 254 arrays plus the two objects around them make 256 levels, exactly the limit; the 255 used
    // below make 257.
    w->call("echo", nestedArray(254), 2000, nullptr, within.handler());
    Outcome deeper;
    w->call("echo", nestedArray(255), 1000, nullptr, deeper.handler());
    ASSERT_TRUE(within.waitFor());
    EXPECT_TRUE(within.reply->answered());
    ASSERT_TRUE(deeper.waitFor());
    // Dropping the answer does not fail the call at once: it stays pending until its own 1000 ms
    // limit runs out.
    EXPECT_EQ(deeper.reply->status, SubWindowReply::Status::timedOut);
    Outcome after;
    // One dropped line must not stop the reading of those that follow.
    w->call("echo", 1, 2000, nullptr, after.handler());
    ASSERT_TRUE(after.waitFor());
    EXPECT_TRUE(after.reply->answered());
}

TEST_F(SubWindowProcessTest, PaintedEventCarriesTheRequestIdAndAMonotonicTime)
{
    auto w = startChild("answer");
    QSignalSpy events(w.get(), &SubWindow::event);
    Outcome done;
    const qint64 id = w->call("update_slide", Json::object(), 2000, nullptr, done.handler());
    ASSERT_TRUE(done.waitFor());
    EXPECT_EQ(done.reply->result, "ok");
    // The event may arrive before or after the reply. QSignalSpy::wait only notices new emissions,
    // so the count is checked first.
    ASSERT_TRUE(events.count() > 0 || events.wait(5000));
    EXPECT_EQ(events.at(0).at(0).toString(), "painted");
    const Json data = events.at(0).at(1).value<Json>();
    // The fallback of 0 makes a missing key fail the check, since real ids are positive.
    EXPECT_EQ(data.value("id", qint64(0)), id);
    EXPECT_GT(data.value("monotonicNs", qint64(0)), 0);
    // The event's name travels as the signal's first argument and is taken out of the data.
    EXPECT_FALSE(data.contains("event"));
}

TEST_F(SubWindowProcessTest, SilentChildTimesOutButAnUnlimitedCallWaitsUntilTheChildDies)
{
    auto w = startChild("silent");
    Outcome timed, unlimited;
    w->call("update_slide", Json::object(), 200, nullptr, timed.handler());
    w->call("move_to_display", Json{{"x", 0}, {"y", 0}, {"w", 800}, {"h", 600}}, SubWindow::noTimeout, nullptr,
            unlimited.handler());
    ASSERT_TRUE(timed.waitFor());
    EXPECT_EQ(timed.reply->status, SubWindowReply::Status::timedOut);
    // Gives the unlimited call time to end wrongly before it is checked.
    QTest::qWait(300);
    EXPECT_FALSE(unlimited.reply.has_value());
    // The timed-out call has left the pending count; only the unlimited one remains.
    EXPECT_EQ(w->pendingCallCount(), 1);

    // A killed child fails what is still waiting, and says it has ended.
    QSignalSpy exited(w.get(), &SubWindow::exited);
    w->kill();
    ASSERT_TRUE(unlimited.waitFor());
    EXPECT_EQ(unlimited.reply->status, SubWindowReply::Status::failed);
    EXPECT_FALSE(unlimited.reply->error.isEmpty());
    // The signal may already have fired while waitFor ran the event loop, and waiting for another
    // would then fail.
    ASSERT_TRUE(exited.count() == 1 || exited.wait(5000));
    EXPECT_FALSE(w->isRunning());
    EXPECT_TRUE(w->crashed());
}

TEST_F(SubWindowProcessTest, ChildCrashingOnAMessageFailsEveryPendingCallAndLaterCalls)
{
    auto w = startChild("answer");
    QSignalSpy exited(w.get(), &SubWindow::exited);
    Outcome crash, queued;
    w->call("crash", nullptr, SubWindow::noTimeout, nullptr, crash.handler());
    // Sent behind the message that kills the child, with no time limit, so only the child's death
    // can complete it.
    w->call("echo", 1, SubWindow::noTimeout, nullptr, queued.handler());
    ASSERT_TRUE(crash.waitFor());
    ASSERT_TRUE(queued.waitFor());
    EXPECT_EQ(crash.reply->status, SubWindowReply::Status::failed);
    EXPECT_EQ(queued.reply->status, SubWindowReply::Status::failed);
    ASSERT_TRUE(exited.count() == 1 || exited.wait(5000));
    EXPECT_TRUE(w->crashed());

    // The window is gone: a new call fails at once, and never inside call() itself.
    Outcome after;
    // The returned 0 is no valid id; it tells the caller that nothing was sent, while the handler
    // still reports the failure later.
    EXPECT_EQ(w->call("echo", 2, 1000, nullptr, after.handler()), 0);
    EXPECT_FALSE(after.reply.has_value());
    ASSERT_TRUE(after.waitFor(1000));
    EXPECT_EQ(after.reply->status, SubWindowReply::Status::failed);
}

TEST_F(SubWindowProcessTest, EndingsBeforeReady)
{
    {
        auto w = startChild("exit-now", false);
        QSignalSpy exited(w.get(), &SubWindow::exited);
        ASSERT_TRUE(exited.wait(10000));
        EXPECT_FALSE(w->isReady());
        // A child that exits by itself with a non-zero code is not counted as crashed.
        EXPECT_EQ(w->exitCode(), 3);
        EXPECT_FALSE(w->crashed());
    }
    {
        SubWindowProcess w;
        w.setProgram(QStringLiteral(ORBEK_BIN_DIR "/no_such_program"));
        QSignalSpy exited(&w, &SubWindow::exited);
        Outcome call;
        // start() returns true even though the program does not exist: the failure is reported
        // later, through exited and startError().
        EXPECT_TRUE(w.start(launch("answer")));
        // Made before the failure is known, so it must be failed afterwards and not left waiting.
        w.call("echo", 1, SubWindow::noTimeout, nullptr, call.handler());
        ASSERT_TRUE(exited.count() == 1 || exited.wait(5000));
        EXPECT_FALSE(w.startError().isEmpty());
        ASSERT_TRUE(call.waitFor());
        EXPECT_EQ(call.reply->status, SubWindowReply::Status::failed);
    }
    {
        // A child that never says it is ready still gets its messages.
        auto w = startChild("no-ready", false);
        Outcome call;
        w->call("echo", 5, 5000, nullptr, call.handler());
        ASSERT_TRUE(call.waitFor());
        EXPECT_TRUE(call.reply->answered());
        EXPECT_FALSE(w->isReady());
    }
}

TEST_F(SubWindowProcessTest, CloseEndsTheChildAndANewWindowOpensAfterIt)
{
    auto w = startChild("answer");
    const QString first = w->identifier();
    QSignalSpy exited(w.get(), &SubWindow::exited);
    w->close();
    ASSERT_TRUE(exited.wait(5000));
    EXPECT_FALSE(w->crashed()) << "the child should end by itself when its input closes";
    EXPECT_EQ(w->exitCode(), 0);
    // The object stays used up even after its child has ended; a new window needs a new object.
    EXPECT_FALSE(w->start(launch("answer"))) << "one object, one process";

    auto again = startChild("answer");
    EXPECT_NE(again->identifier(), first);
    Outcome call;
    again->call("echo", "again", 2000, nullptr, call.handler());
    ASSERT_TRUE(call.waitFor());
    EXPECT_TRUE(call.reply->answered());
}

TEST_F(SubWindowProcessTest, ClosingAChildThatIgnoresItsInputKillsItAfterTheGrace)
{
    auto w = startChild("stubborn");
    QSignalSpy exited(w.get(), &SubWindow::exited);
    w->close();
    // The child is left running for the grace period first, so the wait has to be longer than
    // closeGraceMs; the 5000 ms are margin.
    ASSERT_TRUE(exited.wait(SubWindowProcess::closeGraceMs + 5000));
    // Being killed counts as a crash, unlike the clean exit with code 0 in the test above.
    EXPECT_TRUE(w->crashed());
}

TEST_F(SubWindowProcessTest, HandlerIsSkippedWhenItsContextIsGone)
{
    auto w = startChild("answer");
    bool ran = false;
    auto context = std::make_unique<QObject>();
    w->call("later", 100, 2000, context.get(), [&](const SubWindowReply&) { ran = true; });
    // Destroyed while the call is still pending, before its answer can be handled.
    context.reset();
    Outcome marker;
    // Asks for a longer delay than the first call, so once this answer is in, the first one has
    // had its chance to run the handler.
    w->call("later", 200, 2000, nullptr, marker.handler());
    ASSERT_TRUE(marker.waitFor());
    EXPECT_FALSE(ran);
}

// The child side over a pipe in this process.
class SubWindowChannelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The test writes to toChild[1] and reads from fromChild[0]; the channel gets the opposite
        // ends.
        ASSERT_EQ(::pipe(toChild), 0);
        ASSERT_EQ(::pipe(fromChild), 0);
        ::fcntl(fromChild[0], F_SETFL, O_NONBLOCK);
        channel = std::make_unique<SubWindowChannel>(toChild[0], fromChild[1]);
        QObject::connect(channel.get(), &SubWindowChannel::request,
                         [this](qint64 id, const QString& method, const Json& arg) {
                             requests.push_back({id, method, arg});
                         });
        QObject::connect(channel.get(), &SubWindowChannel::closed, [this] { closed = true; });
    }
    void TearDown() override
    {
        // The channel goes first, so that it is not left using descriptors that are about to be
        // closed.
        channel.reset();
        for (int fd : {toChild[0], toChild[1], fromChild[0], fromChild[1]})
            if (fd >= 0)
                ::close(fd);
    }
    // For short messages only: it expects one write to take all the bytes, and a full pipe would
    // block the thread that has to read them.
    void send(const QByteArray& bytes) { ASSERT_EQ(::write(toChild[1], bytes.data(), bytes.size()), bytes.size()); }
    // More than a pipe holds: written piece by piece while the channel reads.
    void sendLarge(const QByteArray& bytes)
    {
        ::fcntl(toChild[1], F_SETFL, O_NONBLOCK);
        // When the pipe is full the write fails, and qWait runs the event loop so that the channel
        // can drain it. The descriptor stays non-blocking afterwards.
        for (qsizetype at = 0; at < bytes.size();) {
            const ssize_t n = ::write(toChild[1], bytes.data() + at, size_t(bytes.size() - at));
            if (n > 0)
                at += n;
            else
                QTest::qWait(5);
        }
    }
    // Lines the channel wrote, each parsed.
    std::vector<Json> written()
    {
        // Takes what is in the pipe, so a second call returns only newer lines.
        QByteArray all;
        char buf[4096];
        ssize_t n;
        // The read end is non-blocking, so an empty pipe ends the loop with -1 instead of hanging
        // the test.
        while ((n = ::read(fromChild[0], buf, sizeof buf)) > 0)
            all.append(buf, n);
        std::vector<Json> out;
        for (const QByteArray& line : all.split('\n'))
            if (!line.isEmpty())
                out.push_back(Json::parse(line.toStdString()));
        return out;
    }

    struct Request
    {
        qint64 id;
        QString method;
        Json arg;
    };
    // -1 marks an end that is not open, which TearDown skips.
    int toChild[2] = {-1, -1};
    int fromChild[2] = {-1, -1};
    std::unique_ptr<SubWindowChannel> channel;
    std::vector<Request> requests;
    bool closed = false;
};

TEST_F(SubWindowChannelTest, ReadsLinesSplitAcrossWritesAndSkipsBrokenOnes)
{
    // Half a message without a line break must be held back until the rest arrives.
    send(R"({"id":1,"method":"update_)");
    QTest::qWait(50);
    EXPECT_TRUE(requests.empty());
    // Completes the first message, then adds text that is no JSON, an array, an object without an
    // id and an empty line; none of these becomes a request.
    send("slide\",\"arg\":{\"content\":\"A\"}}\nnot json\n[1,2]\n{\"method\":\"x\"}\n\n");
    send(R"({"id":2,"method":"close_window"})"
         "\n"
         R"({"id":3})"
         "\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 2000));
    EXPECT_EQ(requests[0].id, 1);
    EXPECT_EQ(requests[0].method, "update_slide");
    EXPECT_EQ(requests[0].arg, (Json{{"content", "A"}}));
    EXPECT_EQ(requests[1].method, "close_window");
    EXPECT_TRUE(requests[1].arg.is_null());
    // The message with an id but no method is answered with no value at once.
    std::vector<Json> lines;
    ASSERT_TRUE(test::waitUntil([&] {
        // Reading empties the pipe, so lines are gathered across polls instead of being lost
        // between them.
        for (Json& line : written())
            lines.push_back(std::move(line));
        return !lines.empty();
    }));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Json{{"id", 3}, {"result", nullptr}}));
}

TEST_F(SubWindowChannelTest, WritesReadyRepliesAndEventsAsSingleLines)
{
    channel->sendReady();
    channel->reply(7, "ok");
    channel->sendEvent("painted", Json{{"id", 7}, {"monotonicNs", 123}, {"event", "spoofed"}});
    channel->sendEvent("note", "text\nwith a line break");
    // Read without running the event loop, so the four lines must have been written by the time
    // the calls returned.
    const auto lines = written();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], (Json{{"ready", true}}));
    EXPECT_EQ(lines[1], (Json{{"id", 7}, {"result", "ok"}}));
    // An "event" key inside the data cannot replace the real event name.
    EXPECT_EQ(lines[2], (Json{{"event", "painted"}, {"id", 7}, {"monotonicNs", 123}}));
    // Data that is no object goes under "data", and its line break is escaped, so the message
    // still fills one line.
    EXPECT_EQ(lines[3], (Json{{"event", "note"}, {"data", "text\nwith a line break"}}));
}

TEST_F(SubWindowChannelTest, LinesNestedDeeperThanTheLimitAreSkipped)
{
    // The outer object counts as one level, hence depth - 1 arrays: line(256) carries 255 of them,
    // as the last check expects.
    const auto line = [](int depth) {
        return QByteArray("{\"id\":1,\"method\":\"update_slide\",\"arg\":") + QByteArray(depth - 1, '[') +
               QByteArray(depth - 1, ']') + "}\n";
    };
    sendLarge(line(100000));
    // One level too deep and sent before the valid line, so that line's arrival shows that reading
    // went on past the rejected ones.
    send(line(257));
    send(line(256));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests.empty(); }, 2000));
    QTest::qWait(50);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].arg, nestedArray(255));
}

TEST_F(SubWindowChannelTest, EndOfInputDeliversTheLastLineThenCloses)
{
    send(R"({"id":9,"method":"stage_message","arg":"bye"})");
    ::close(toChild[1]);
    // Keeps TearDown from closing the same descriptor number twice.
    toChild[1] = -1;
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed; }, 2000));
    // The line had no line break; the end of input completes it, and it is delivered before closed
    // is signalled.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].arg, "bye");
}

} // namespace
