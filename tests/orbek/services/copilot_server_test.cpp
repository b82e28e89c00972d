// The co-pilot server over loopback, with real WebSocket devices and short time-outs.
#include "orbek/services/companion/copilot_server.h"

#include "common/json_parse.h"
#include "support/free_port.h"
#include "support/wait_until.h"
#include "ws_test_client.h"

#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

using namespace orbek;
using orbek::test::waitUntil;
using orbek::test::WsTestClient;

namespace {

// Runs the server on a loopback port and talks to it with real WebSocket clients, comparing the
// JSON frames that arrive. A device that joins an open server receives a sync at once; with a
// password set it is first told to authenticate and counts as pending until it is admitted.
// Clients keep their frames in order, so waitFrames takes a running total, not a number of new
// ones. The server's clock is fixed here so that whole frames can be compared, while time-outs and
// lockouts still run in real time.
const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);

struct Fixture
{
    // Declared before the server because members are initialised in this order and the server's
    // options use the port.
    quint16 port = orbek::test::freeLoopbackPort();
    CoPilotServer server;
    // The long defaults keep time limits out of tests that are not about them; the others pass a
    // few hundred milliseconds.
    explicit Fixture(int authTimeoutMs = 10'000, int lockoutMs = 30'000)
        : server({.port = port,
                  .authTimeoutMs = authTimeoutMs,
                  .lockoutMs = lockoutMs,
                  .now = [] { return kNow; },
                  .localAddress = [] { return QStringLiteral("10.0.0.5"); }})
    {
    }
};

// The frame must already have arrived, so callers first wait for at least i + 1 frames.
Json frameAt(const WsTestClient& client, int i)
{
    return json::parse(client.frames.at(i));
}

// The password is inserted without JSON escaping, so a quote or backslash in it would spoil the
// frame.
QString auth(const char* password)
{
    return QStringLiteral(R"({"type":"auth","password":"%1"})").arg(password);
}

} // namespace

TEST(CoPilotServer, OpenServerSyncsAtOnceAndBroadcastsInOrder)
{
    Fixture f;
    // An empty password leaves the server open, so no device is asked to authenticate.
    f.server.start("");
    ASSERT_TRUE(f.server.isRunning());
    EXPECT_TRUE(f.server.isOpenToEveryone());
    EXPECT_FALSE(CoPilotServer::noPasswordWarning().isEmpty());
    // The host comes from the localAddress option, not from the loopback address the test devices
    // use.
    EXPECT_EQ(f.server.connectionUrl(), QStringLiteral("ws://10.0.0.5:%1").arg(f.port));

    WsTestClient device(f.port);
    ASSERT_TRUE(device.waitFrames(1));
    EXPECT_EQ(
        device.frames[0].toStdString(),
        R"({"type":"inscription_sync","text":"","highlights":[],"itemName":"","itemType":"","timestamp":1700000000000})");

    // The highlight covers characters 0 to 5, the word "Grace". Its colour 0xFF9C27B0 appears in
    // the frame as the decimal number 4288423856.
    f.server.broadcastInscription(
        {"Grace is sufficient", {{"slide_1", 0, 5, 0xFF9C27B0u, "John 3:16"}}, "Sermon", "sermon"});
    ASSERT_TRUE(device.waitFrames(2));
    EXPECT_EQ(
        device.frames[1].toStdString(),
        R"({"type":"inscription_update","text":"Grace is sufficient","highlights":[{"slideId":"slide_1","start":0,)"
        R"("end":5,"color":4288423856,"label":"John 3:16"}],"itemName":"Sermon","itemType":"sermon","timestamp":1700000000000})");

    device.send(R"({"type":"request_sync"})");
    ASSERT_TRUE(device.waitFrames(3));
    // A requested sync carries the latest broadcast text under the sync type, not as another
    // update.
    EXPECT_EQ(frameAt(device, 2)["type"], "inscription_sync");
    EXPECT_EQ(frameAt(device, 2)["text"], "Grace is sufficient");

    // An auth frame means nothing without a password.
    device.send(auth("x"));
    QTest::qWait(100);
    // A missing reply gives no signal to wait for, so the test lets 100 ms pass and checks that
    // the total is still three.
    EXPECT_EQ(device.frames.size(), 3);
}

TEST(CoPilotServer, PasswordRightWrongAndMissing)
{
    Fixture f(300);
    f.server.start("s3cret");
    EXPECT_TRUE(f.server.hasPassword());
    EXPECT_FALSE(f.server.isOpenToEveryone());

    WsTestClient device(f.port);
    ASSERT_TRUE(device.waitFrames(1));
    EXPECT_EQ(device.frames[0], R"({"type":"auth_required"})");
    // Devices that have not authenticated are counted apart from clients.
    EXPECT_EQ(f.server.pendingCount(), 1);
    EXPECT_EQ(f.server.clientCount(), 0);

    // A suggestion before admission is ignored.
    device.send(R"({"type":"copilot_suggestion","text":"early"})");
    device.send(R"({"type":"auth"})"); // no password: the empty one, which never matches
    ASSERT_TRUE(device.waitFrames(2));
    // Being the second frame, this also shows that the early suggestion got no reply.
    EXPECT_EQ(device.frames[1], R"({"type":"auth_failed","message":"Incorrect password"})");
    EXPECT_TRUE(f.server.suggestions().isEmpty());

    device.send(auth("s3cret"));
    // Four in total: the request to authenticate, one failure, the success, and the sync that
    // follows admission.
    ASSERT_TRUE(device.waitFrames(4));
    EXPECT_EQ(device.frames[2], R"({"type":"auth_success"})");
    EXPECT_EQ(frameAt(device, 3)["type"], "inscription_sync");
    EXPECT_EQ(f.server.clientCount(), 1);
    EXPECT_EQ(f.server.pendingCount(), 0);

    // The time-out passes without effect; a second right password is answered but not listed again.
    QTest::qWait(500);
    // The pause was longer than the 300 ms limit, so admission must have cancelled the time-out or
    // made it harmless.
    EXPECT_FALSE(device.disconnected);
    device.send(auth("s3cret"));
    // Two more frames answer the repeated password, while the client count stays at one.
    ASSERT_TRUE(device.waitFrames(6));
    EXPECT_EQ(f.server.clientCount(), 1);
}

TEST(CoPilotServer, SilentDeviceIsClosedAfterTheTimeout)
{
    Fixture f(200);
    f.server.start("pw");
    WsTestClient device(f.port);
    ASSERT_TRUE(device.waitFrames(1));
    ASSERT_TRUE(device.waitDisconnected());
    // The notice is sent before the connection closes, so the device still receives it as its last
    // frame.
    EXPECT_EQ(device.frames.last(), R"({"type":"auth_timeout"})");
    EXPECT_EQ(f.server.pendingCount(), 0);
}

TEST(CoPilotServer, ThreeWrongPasswordsCloseAndTheAddressWaits)
{
    // The authentication limit stays at 10 s so that the wrong passwords, not the time-out, close
    // the connection. The address is locked for 400 ms.
    Fixture f(10'000, 400);
    f.server.start("pw");
    WsTestClient guesser(f.port);
    ASSERT_TRUE(guesser.waitFrames(1));
    for (const char* guess : {"a", "b", "c"})
        guesser.send(auth(guess));
    ASSERT_TRUE(guesser.waitDisconnected());
    // The guesses are sent without waiting for replies, and each still gets its own answer, the
    // third one before the close.
    EXPECT_EQ(guesser.frames.count(R"({"type":"auth_failed","message":"Incorrect password"})"), 3);
    // 1008 is the WebSocket close code for a policy violation.
    EXPECT_EQ(guesser.closeCode, 1008);
    EXPECT_EQ(f.server.pendingCount(), 0);

    // A fourth attempt from the same address is refused, even with the right password.
    WsTestClient fourth(f.port);
    ASSERT_TRUE(fourth.waitDisconnected());
    // The refusal is the first frame, in place of the request to authenticate, so a locked address
    // is turned away on connecting. value(0) gives an empty string if no frame came, which fails
    // the comparison without reading past the end.
    EXPECT_EQ(fourth.frames.value(0), R"({"type":"auth_failed","message":"Too many attempts, try again later"})");
    EXPECT_EQ(f.server.clientCount(), 0);

    // Once the wait is over the address may try again.
    QTest::qWait(500);
    // The 500 ms pause is longer than the 400 ms lock, and this connection again gets the normal
    // exchange.
    WsTestClient later(f.port);
    ASSERT_TRUE(later.waitFrames(1));
    later.send(auth("pw"));
    ASSERT_TRUE(later.waitFrames(3));
    EXPECT_EQ(later.frames[1], R"({"type":"auth_success"})");
    EXPECT_EQ(f.server.clientCount(), 1);
}

TEST(CoPilotServer, SuggestionsStoredAnsweredAcceptedAndDismissed)
{
    Fixture f;
    f.server.start("");
    std::vector<CoPilotSuggestionPtr> seen;
    f.server.onSuggestion = [&](const CoPilotSuggestionPtr& s) { seen.push_back(s); };
    WsTestClient sender(f.port);
    // A second device is needed to tell an answer to the sender from a broadcast to everyone.
    WsTestClient other(f.port);
    ASSERT_TRUE(sender.waitFrames(1));
    ASSERT_TRUE(other.waitFrames(1));

    sender.send(R"({"type":"copilot_suggestion","text":"Read verse 5","senderName":"Ann"})");
    ASSERT_TRUE(sender.waitFrames(2));
    EXPECT_EQ(sender.frames[1], R"({"type":"suggestion_received","text":"Read verse 5","timestamp":1700000000000})");
    ASSERT_EQ(f.server.suggestions().size(), 1);
    ASSERT_EQ(seen.size(), 1u);
    // The callback receives the stored entry itself, not a separate copy.
    EXPECT_EQ(seen[0], f.server.suggestions()[0]);
    QTest::qWait(100);
    EXPECT_EQ(other.frames.size(), 1); // the sender alone is answered

    // A sender name that is not a string spoils the frame.
    sender.send(R"({"type":"copilot_suggestion","text":"x","senderName":7})");
    // A null text is accepted and stored as an empty one. The third frame answers this suggestion,
    // and a list of two shows that the one before it was dropped.
    sender.send(R"({"type":"copilot_suggestion","text":null})");
    ASSERT_TRUE(sender.waitFrames(3));
    ASSERT_EQ(f.server.suggestions().size(), 2);
    EXPECT_EQ(f.server.suggestions()[1]->text, "");

    f.server.dismissSuggestion(f.server.suggestions()[1]);
    QTest::qWait(100);
    // Dismissing removes the entry without telling the devices.
    EXPECT_EQ(other.frames.size(), 1);
    EXPECT_EQ(f.server.suggestions().size(), 1);

    const CoPilotSuggestionPtr first = f.server.suggestions()[0];
    f.server.broadcastSuggestionAccepted(first);
    // Acceptance goes to all devices, including one that did not send the suggestion, and takes
    // the entry off the list.
    ASSERT_TRUE(other.waitFrames(2));
    EXPECT_EQ(other.frames[1], R"({"type":"suggestion_accepted","text":"Read verse 5","timestamp":1700000000000})");
    EXPECT_TRUE(f.server.suggestions().isEmpty());
}

// The list's own entry may be passed: the server is its last owner, and it is announced all the same.
TEST(CoPilotServer, AcceptingTheStoredEntryItselfAnnouncesIt)
{
    Fixture f;
    f.server.start("");
    WsTestClient device(f.port);
    ASSERT_TRUE(device.waitFrames(1));
    device.send(R"({"type":"copilot_suggestion","text":"Sing verse 2 again"})");
    ASSERT_TRUE(waitUntil([&] { return f.server.suggestions().size() == 1; }));
    ASSERT_TRUE(device.waitFrames(2));

    // The argument refers to the list's own element. The server must hold on to the entry before
    // removing it, or the text would be gone when the announcement is built.
    f.server.broadcastSuggestionAccepted(f.server.suggestions()[0]);
    ASSERT_TRUE(device.waitFrames(3));
    EXPECT_EQ(device.frames[2],
              R"({"type":"suggestion_accepted","text":"Sing verse 2 again","timestamp":1700000000000})");
    EXPECT_TRUE(f.server.suggestions().isEmpty());
}

TEST(CoPilotServer, SuggestionsAreCapped)
{
    Fixture f;
    f.server.start("");
    WsTestClient sender(f.port);
    ASSERT_TRUE(sender.waitFrames(1));
    for (int i = 0; i < 55; ++i)
        sender.send(QStringLiteral(R"({"type":"copilot_suggestion","text":"s%1"})").arg(i));
    // The sync plus 55 answers: suggestions are acknowledged even when older ones are pushed out.
    ASSERT_TRUE(sender.waitFrames(56));
    ASSERT_EQ(f.server.suggestions().size(), 50);
    // Only the newest 50 are kept, so s0 to s4 are gone and s5 is the oldest.
    EXPECT_EQ(f.server.suggestions().first()->text, "s5");
    EXPECT_EQ(f.server.suggestions().last()->text, "s54");

    // 4095 ASCII bytes then a two-byte letter: the letter does not fit and is not split.
    const QString longText = QString(4095, u'a') + QStringLiteral("\u00e9tail");
    // Built with dump() so that the accented letter is properly encoded in the frame.
    sender.send(QString::fromStdString(Json{{"type", "copilot_suggestion"}, {"text", longText.toStdString()}}.dump()));
    ASSERT_TRUE(sender.waitFrames(57));
    // The limit counts UTF-8 bytes, not characters. The letter would bring 4095 bytes to 4097, so
    // the cut falls before it and the rest of the text goes too.
    EXPECT_EQ(f.server.suggestions().last()->text, QString(4095, u'a'));
}

TEST(CoPilotServer, StopAndRestartKeepTheItemButNotTheText)
{
    Fixture f;
    f.server.start("old");
    // No device is connected, but the server still remembers the item for later syncs.
    f.server.broadcastInscription({"Notes", {}, "Sunday sermon", "sermon"});
    QSignalSpy changed(&f.server, &CoPilotServer::changed);
    f.server.stop();
    f.server.stop();
    // Stopping a server that is already stopped does nothing, so two calls give one signal.
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(f.server.isRunning());

    f.server.start("");
    // Each start sets the password anew, and the old one does not carry over.
    EXPECT_FALSE(f.server.hasPassword());
    WsTestClient device(f.port);
    ASSERT_TRUE(device.waitFrames(1));
    const Json sync = frameAt(device, 0);
    // The next device gets the item's name and type again, but no text until the next broadcast.
    EXPECT_EQ(sync["text"], "");
    EXPECT_EQ(sync["itemName"], "Sunday sermon");
    EXPECT_EQ(sync["itemType"], "sermon");
}

TEST(CoPilotServer, UnreadableFramesAreDropped)
{
    Fixture f;
    f.server.start("pw");
    WsTestClient device(f.port);
    ASSERT_TRUE(device.waitFrames(1));
    device.send("not json");
    device.send(R"({"type":5})");
    // Valid JSON, but nested 300 levels deep; it is dropped like the malformed frames.
    device.send(QString(300, u'[') + QString(300, u']'));
    device.socket().sendBinaryMessage("\x01\x02");
    device.send(auth("pw"));
    ASSERT_TRUE(device.waitFrames(3));
    // Success is the second frame, so none of the four bad ones was answered. They do not count as
    // wrong passwords either, since three of those would have closed the connection.
    EXPECT_EQ(device.frames[1], R"({"type":"auth_success"})");
    EXPECT_FALSE(device.disconnected);
}

TEST(CoPilotServer, IndependentPythonPeerAuthenticates)
{
    QProcess probe;
    probe.start("/usr/bin/python3", {"-c", "import websockets"});
    // Without the Python module the test is skipped rather than failed.
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-websockets is not installed";
    Fixture f;
    f.server.start("pw");
    // Broadcast before the peer connects, so its text arrives in the sync after authentication.
    f.server.broadcastInscription({"Hello", {}, "Note", "note"});
    const QString script = QStringLiteral(R"(
import asyncio, json, websockets
async def main():
    async with websockets.connect("ws://127.0.0.1:%1/") as ws:
        print(await ws.recv(), flush=True)
        await ws.send(json.dumps({"type": "auth", "password": "pw"}))
        print(await ws.recv(), flush=True)
        print(await ws.recv(), flush=True)
        await ws.send(json.dumps({"type": "copilot_suggestion", "text": "Amen"}))
        print(await ws.recv(), flush=True)
asyncio.run(asyncio.wait_for(main(), 20))
)")
                               .arg(f.port);
    QProcess peer;
    peer.start("/usr/bin/python3", {"-c", script});
    // The server works in this process, so the wait must let events run while the peer talks to
    // it. The script gives up after 20 s, before this 30 s limit.
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The script prints one line for each frame it receives: the request, the success, the sync
    // and the acknowledgement.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], R"({"type":"auth_required"})");
    EXPECT_EQ(lines[1], R"({"type":"auth_success"})");
    EXPECT_EQ(json::parse(lines[2])["text"], "Hello");
    EXPECT_EQ(json::parse(lines[3])["type"], "suggestion_received");
    ASSERT_EQ(f.server.suggestions().size(), 1);
    EXPECT_EQ(f.server.suggestions()[0]->text, "Amen");
}

TEST(CoPilotServerLimits, WaitingDevicesCountTowardsTheCapAndBigFramesClose)
{
    const quint16 port = orbek::test::freeLoopbackPort();
    CoPilotServer server({.port = port, .maxClients = 3});
    server.start("pw");
    std::vector<std::unique_ptr<WsTestClient>> devices;
    for (int i = 0; i < 3; ++i)
        devices.push_back(std::make_unique<WsTestClient>(port));
    // None of the three has sent a password, yet together they fill the limit of three.
    ASSERT_TRUE(waitUntil([&] { return server.pendingCount() == 3; }));
    WsTestClient extra(port);
    ASSERT_TRUE(extra.waitDisconnected());
    EXPECT_EQ(extra.closeCode, 1008);

    // 70 × 1024 is 71680 bytes, over the accepted frame size; 1009 is the close code for a message
    // that is too big.
    devices[0]->send(QString(70 * 1024, u'x'));
    ASSERT_TRUE(devices[0]->waitDisconnected());
    EXPECT_EQ(devices[0]->closeCode, 1009);
    // The closed device is removed from the pending count, which falls from three to two.
    EXPECT_TRUE(waitUntil([&] { return server.pendingCount() == 2; }));
}
