// The companion server over loopback, with real WebSocket devices.
#include "orbek/services/companion/tunora_server.h"

#include "common/json_parse.h"
#include "common/prefs.h"
#include "orbek/services/companion/peer_policy.h"
#include "support/free_port.h"
#include "support/wait_until.h"
#include "ws_test_client.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <vector>

using namespace orbek;
using orbek::test::waitUntil;
using orbek::test::WsTestClient;

namespace {

// A fixed clock makes the timestamp in each frame predictable. The literal 1700000000000 in the
// expected frames further down is this value and has to change with it.
constexpr qint64 kNow = 1'700'000'000'000;

// Replaces the clock and the address lookup, so tests built on these options give the same frames
// and the same URL on any machine. The initialisers must follow the declaration order of the
// fields, as C++ requires for designated initialisers.
TunoraServer::Options testOptions(quint16 port)
{
    return {.port = port, .now = [] { return kNow; }, .localAddress = [] { return QStringLiteral("192.168.1.20"); }};
}

// Two entries with the second one current. The first has no tempo, which lets the frame tests see
// an empty optional become null, while empty strings stay "". kLineupText is the same data in its
// sent form, so the two must be edited together.
TunoraLineup lineup()
{
    return {{"Welcome", "Amazing Grace"}, 1, {{"Welcome", "", "", std::nullopt}, {"Amazing Grace", "Newton", "G", 72}}};
}

// A song with every field filled that the frame test compares. The line breaks in songContent
// matter: they have to arrive escaped inside the JSON string.
TunoraSongChange song()
{
    TunoraSongChange s;
    s.songId = "song-1";
    s.songTitle = "Amazing Grace";
    s.songContent = "[Verse 1]\nG C\nAmazing grace";
    s.sections = {"Verse 1", "Chorus"};
    s.slideContents = {"Amazing grace", "How sweet"};
    s.key = "D";
    s.bpm = 72;
    s.artist = "Newton";
    s.lineup = lineup();
    return s;
}

// Belongs to the same song as song(), so a merge of the two describes one item. The capo is left
// at its default, which the expected frame shows as 0.
TunoraSectionChange section(const QString& label, int index, int transpose)
{
    TunoraSectionChange s;
    s.songId = "song-1";
    s.songTitle = "Amazing Grace";
    s.sectionLabel = label;
    s.slideIndex = index;
    s.key = "D";
    s.transpose = transpose;
    s.bpm = 72;
    s.lineup = lineup();
    return s;
}

// A fragment without outer braces, spliced between a frame's own keys and its timestamp.
const char* kLineupText =
    R"("lineup":["Welcome","Amazing Grace"],"lineupIndex":1,"lineupData":[{"name":"Welcome","artist":"","key":"","bpm":null},{"name":"Amazing Grace","artist":"Newton","key":"G","bpm":72}])";

// A server on a free loopback port, already started when the constructor returns. The port is
// declared before the server because members are initialised in declaration order and the server's
// initialiser reads it.
struct RunningServer
{
    quint16 port = orbek::test::freeLoopbackPort();
    TunoraServer server;
    // The result of start() is not checked here. A test sees a failed start through isRunning() or
    // through a device that cannot connect.
    explicit RunningServer(TunoraServer::Options options = {}) : server(fill(options, port)) { server.start(); }
    // Starts from testOptions and carries over just the four fields listed. Anything else a test
    // sets in its options is dropped without notice, so a new option has to be copied here before
    // a test can use it.
    static TunoraServer::Options fill(TunoraServer::Options options, quint16 port)
    {
        TunoraServer::Options o = testOptions(port);
        o.maxClients = options.maxClients;
        o.closeGraceMs = options.closeGraceMs;
        o.maxQueuedBytes = options.maxQueuedBytes;
        o.peerAllowed = options.peerAllowed;
        return o;
    }
};

} // namespace

TEST(TunoraServer, UrlBeforeStartAndAfterAFailedStart)
{
    TunoraServer fresh({});
    // No address has been looked up before start(), so a dash (U+2014) stands in the host's place.
    // With empty options the port shown is the default, 8765.
    EXPECT_EQ(fresh.connectionUrl(), QStringLiteral("ws://\u2014:8765"));
    EXPECT_FALSE(fresh.isRunning());

    // A port already taken: the server stays stopped but shows the address it found.
    QTcpServer taken;
    // Port 0 lets the system choose. The listener stays open for the rest of the test, which makes
    // the server's own bind to that port fail.
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, 0));
    TunoraServer server(testOptions(taken.serverPort()));
    // The spy has to exist before start(): the failure is reported during the call, and it is
    // counted below without running the event loop.
    QSignalSpy failed(&server, &TunoraServer::startFailed);
    server.start();
    EXPECT_FALSE(server.isRunning());
    EXPECT_EQ(failed.size(), 1);
    EXPECT_EQ(server.connectionUrl(), QStringLiteral("ws://192.168.1.20:%1").arg(taken.serverPort()));
}

// Compares frames as raw text, so the order of keys, the escaping and the form of numbers and
// nulls are all fixed. A change in toJson that merely moves a key fails here.
TEST(TunoraServer, FramesKeepTheirKeyOrder)
{
    RunningServer s;
    ASSERT_TRUE(s.server.isRunning());
    WsTestClient device(s.port);
    ASSERT_TRUE(device.waitConnected());
    // The device may finish its handshake before the server has counted it. Without this wait the
    // broadcasts could come too early, and the device would get a merged state instead of two live
    // frames.
    ASSERT_TRUE(waitUntil([&] { return s.server.clientCount() == 1; }));
    EXPECT_TRUE(device.frames.isEmpty()); // nothing until the first broadcast

    s.server.broadcastSongChange(song());
    // A negative transpose shows that the sign survives the trip.
    s.server.broadcastSectionChange(section("Chorus", 1, -3));
    ASSERT_TRUE(device.waitFrames(2));
    EXPECT_EQ(device.frames[0].toStdString(),
              std::string(R"({"type":"song_change","songId":"song-1","songTitle":"Amazing Grace",)") +
                  R"("songContent":"[Verse 1]\nG C\nAmazing grace","sections":["Verse 1","Chorus"],)" +
                  R"("slideContents":["Amazing grace","How sweet"],"key":"D","bpm":72,"artist":"Newton",)" +
                  kLineupText + R"(,"timestamp":1700000000000})");
    EXPECT_EQ(device.frames[1].toStdString(),
              std::string(R"({"type":"section_change","songId":"song-1","songTitle":"Amazing Grace",)") +
                  R"("sectionLabel":"Chorus","slideIndex":1,"key":"D","transpose":-3,"capo":0,"bpm":72,)" +
                  kLineupText + R"(,"timestamp":1700000000000})");

    // What a device sends has no effect.
    device.send(QStringLiteral("{\"type\":\"song_change\"}\n\u0007"));
    // Nothing signals that a message was ignored, so the test gives the server a moment to read it
    // and then checks that neither the state nor the connection changed.
    QTest::qWait(100);
    EXPECT_EQ(s.server.lastState()["type"], "section_change");
    EXPECT_EQ(s.server.clientCount(), 1);

    // The frames read back as they were sent; a song without id goes out as "".
    EXPECT_EQ(TunoraSongChange::fromJson(json::parse(device.frames[0])), song());
    EXPECT_EQ(TunoraSectionChange::fromJson(json::parse(device.frames[1])), section("Chorus", 1, -3));
    TunoraSongChange noId = song();
    // The two missing values are sent differently: an absent id becomes an empty string, an absent
    // tempo becomes null.
    noId.songId.reset();
    noId.bpm.reset();
    EXPECT_EQ(noId.toJson(1)["songId"], "");
    EXPECT_TRUE(noId.toJson(1)["bpm"].is_null());
}

// Checks how the server merges broadcasts. A section change is laid over the song before it, and a
// device that joins later gets the result as one frame.
TEST(TunoraServer, LateDeviceGetsTheMergedStateOnce)
{
    const quint16 port = orbek::test::freeLoopbackPort();
    TunoraServer server(testOptions(port));
    // Broadcasts while stopped only set the state.
    server.broadcastSongChange(song());
    // The second section replaces the first. The frame must show "Chorus", 1 and 2, with nothing
    // left of "Verse 1", 0 and 0.
    server.broadcastSectionChange(section("Verse 1", 0, 0));
    server.broadcastSectionChange(section("Chorus", 1, 2));
    server.start();

    WsTestClient device(port);
    ASSERT_TRUE(device.waitFrames(1));
    // Leaves time for a second frame to turn up, so that the size check below can tell one frame
    // from several.
    QTest::qWait(100);
    ASSERT_EQ(device.frames.size(), 1);
    const Json sync = json::parse(device.frames[0]);
    // Works because Json iterates in insertion order. With a type that sorts its keys, the list
    // would say nothing about the order in the text.
    std::vector<std::string> keys;
    for (auto it = sync.begin(); it != sync.end(); ++it)
        keys.push_back(it.key());
    // type first; the song's keys in place, the section's new keys after them.
    EXPECT_EQ(keys, (std::vector<std::string>{"type", "songId", "songTitle", "songContent", "sections", "slideContents",
                                              "key", "bpm", "artist", "lineup", "lineupIndex", "lineupData",
                                              "timestamp", "sectionLabel", "slideIndex", "transpose", "capo"}));
    EXPECT_EQ(sync["type"], "state_sync");
    EXPECT_EQ(sync["songContent"], "[Verse 1]\nG C\nAmazing grace");
    EXPECT_EQ(sync["sectionLabel"], "Chorus");
    EXPECT_EQ(sync["slideIndex"], 1);
    EXPECT_EQ(sync["transpose"], 2);
    // The type "state_sync" exists just in the frame for the new device. The stored state keeps
    // the type of the last broadcast.
    EXPECT_EQ(server.lastState()["type"], "section_change");
}

TEST(TunoraServer, DyingDeviceIsDroppedOthersStillServed)
{
    RunningServer s;
    auto dying = std::make_unique<WsTestClient>(s.port);
    WsTestClient steady(s.port);
    ASSERT_TRUE(dying->waitConnected());
    ASSERT_TRUE(steady.waitConnected());
    ASSERT_TRUE(waitUntil([&] { return s.server.clientCount() == 2; }));

    // Drops the TCP connection without a WebSocket close, so no close frame tells the server that
    // the device is leaving.
    dying->socket().abort();
    dying.reset();
    // Sent before the event loop has run, while the server may still count the dead device.
    // Writing to it must not keep the frame from the other one.
    s.server.broadcastSongChange(song());
    s.server.broadcastSectionChange(section("Chorus", 1, 0));
    ASSERT_TRUE(steady.waitFrames(2));
    EXPECT_TRUE(waitUntil([&] { return s.server.clientCount() == 1; }));
    // A further broadcast after the removal shows that the remaining device is still served.
    s.server.broadcastSectionChange(section("Bridge", 2, 0));
    EXPECT_TRUE(steady.waitFrames(3));
}

TEST(TunoraServer, StopClosesDevicesForgetsStateAndRestarts)
{
    RunningServer s;
    WsTestClient device(s.port);
    ASSERT_TRUE(device.waitConnected());
    s.server.broadcastSongChange(song());
    ASSERT_TRUE(device.waitFrames(1));

    // Created after the broadcast, so it counts just the notifications of the two stops.
    QSignalSpy changed(&s.server, &TunoraServer::changed);
    s.server.stop();
    s.server.stop(); // a second stop does nothing
    EXPECT_EQ(changed.size(), 1);
    EXPECT_FALSE(s.server.isRunning());
    EXPECT_EQ(s.server.clientCount(), 0);
    EXPECT_TRUE(s.server.lastState().empty());
    // stop() has already set the count to 0, but the closing handshake still needs the event loop
    // to reach the device.
    ASSERT_TRUE(device.waitDisconnected());
    // 1001 is the WebSocket code for an endpoint that is going away.
    EXPECT_EQ(device.closeCode, 1001);

    s.server.start();
    ASSERT_TRUE(s.server.isRunning());
    // Connects to the same port as before, so stop() must have released it and start() must have
    // bound it again.
    WsTestClient again(s.port);
    ASSERT_TRUE(again.waitConnected());
    QTest::qWait(100);
    EXPECT_TRUE(again.frames.isEmpty()); // the state went with the stop
    s.server.broadcastSectionChange(section("Chorus", 1, 0));
    EXPECT_TRUE(again.waitFrames(1));
}

TEST(TunoraServer, StopAbortsAPeerThatNeverAnswersTheClose)
{
    // The grace period is the time a peer has to answer the close. A short one keeps the test
    // quick.
    RunningServer s({.closeGraceMs = 300});
    // A bare peer: completes the handshake, then never reads again.
    QTcpSocket raw;
    raw.connectToHost(QHostAddress::LocalHost, s.port);
    ASSERT_TRUE(raw.waitForConnected(5000));
    // A handshake written by hand, because a WebSocket client would answer the close by itself.
    // The blank line ends the request, and the peer is counted once the server has accepted it.
    raw.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return s.server.clientCount() == 1; }));

    QElapsedTimer timer;
    timer.start();
    s.server.stop();
    // The peer never closes its side, so it becomes unconnected just when the server cuts the
    // connection. The wait is longer than the limit checked next, so a slow abort shows up as
    // elapsed time.
    EXPECT_TRUE(waitUntil([&] { return raw.state() == QAbstractSocket::UnconnectedState; }, 5000));
    EXPECT_LT(timer.elapsed(), 3000);
}

TEST(TunoraServer, DeviceThatStopsReadingIsDropped)
{
    // With frames of about 60 KiB, four waiting ones (240 KiB) fit under the 256 KiB limit and a
    // fifth (300 KiB) passes it.
    RunningServer s({.maxQueuedBytes = 256 * 1024, .closeGraceMs = 200});
    WsTestClient steady(s.port);
    // A bare peer that completes the handshake and then reads no more.
    QTcpSocket stalled;
    // Qt stops reading from the system once 64 bytes are waiting. The system's buffers then fill
    // up, and after that the data piles up in the server's queue for this peer.
    stalled.setReadBufferSize(64);
    stalled.connectToHost(QHostAddress::LocalHost, s.port);
    ASSERT_TRUE(stalled.waitForConnected(5000));
    stalled.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                  "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    ASSERT_TRUE(waitUntil([&] { return s.server.clientCount() == 2; }));

    TunoraSongChange big = song();
    big.songContent = QString(60 * 1024, u'x');
    int sent = 0;
    // How many frames it takes depends on the system's socket buffers, so the loop runs until the
    // device is dropped. The bound of 2000 ends the test if that does not happen.
    while (s.server.clientCount() == 2 && sent < 2000) {
        s.server.broadcastSongChange(big);
        ++sent;
        // Runs the event loop so that the steady device can take its frames. Without it that
        // device's queue would grow as well and could pass the limit.
        QTest::qWait(1);
    }
    EXPECT_EQ(s.server.clientCount(), 1);
    // The device that reads got every frame.
    EXPECT_TRUE(waitUntil([&] { return steady.frames.size() == sent; }));
}

TEST(TunoraServer, CapsDevicesAndFrameSize)
{
    RunningServer s;
    std::vector<std::unique_ptr<WsTestClient>> devices;
    // 32 is the default limit, since this server is built without options of its own. The wait
    // makes sure that the places are taken before the next device comes.
    for (int i = 0; i < 32; ++i)
        devices.push_back(std::make_unique<WsTestClient>(s.port));
    ASSERT_TRUE(waitUntil([&] { return s.server.clientCount() == 32; }));

    WsTestClient extra(s.port);
    ASSERT_TRUE(extra.waitDisconnected());
    // The surplus device does get a WebSocket connection and is then closed with 1008, the code
    // for a policy violation, so it can tell a full server from an unreachable one.
    EXPECT_EQ(extra.closeCode, 1008);
    EXPECT_EQ(s.server.clientCount(), 32);

    // A frame over 64 KiB closes its sender only.
    devices[0]->send(QString(70 * 1024, u'x'));
    ASSERT_TRUE(devices[0]->waitDisconnected());
    // 1009 is the WebSocket code for a message that is too big. The 70 KiB sent here are over the
    // limit.
    EXPECT_EQ(devices[0]->closeCode, 1009);
    EXPECT_TRUE(waitUntil([&] { return s.server.clientCount() == 31; }));
    s.server.broadcastSectionChange(section("Chorus", 1, 0));
    EXPECT_TRUE(devices[31]->waitFrames(1));
}

TEST(TunoraServer, RefusesForeignOriginsAndPeers)
{
    RunningServer s;
    // The second argument is the Origin a browser would send. A refused origin fails the handshake
    // itself, so the page never counts as connected.
    WsTestClient page(s.port, QStringLiteral("https://evil.example"));
    EXPECT_FALSE(page.waitConnected());
    // A page served from a private address is accepted, whatever its port.
    WsTestClient lanPage(s.port, QStringLiteral("http://192.168.1.7:8080"));
    EXPECT_TRUE(lanPage.waitConnected());
    EXPECT_TRUE(waitUntil([&] { return s.server.clientCount() == 1; }));

    // The device sends no foreign origin here, so the refusal comes from the peer check alone.
    RunningServer narrow({.peerAllowed = [](const QHostAddress&) { return false; }});
    WsTestClient outsider(narrow.port);
    EXPECT_FALSE(outsider.waitConnected());
    EXPECT_EQ(narrow.server.clientCount(), 0);
}

TEST(TunoraServer, DeviceOnTheMachinesNetworkAddress)
{
    const QString lan = companion::firstLocalIPv4();
    if (lan == QStringLiteral("127.0.0.1"))
        GTEST_SKIP() << "this machine has no network address besides loopback";
    // Bound to every interface, as in the program; the device comes in over the machine's own address.
    const quint16 port = orbek::test::freeLoopbackPort();
    // Sets nothing but the port, so the real clock, address lookup and peer policy are in use,
    // unlike in the tests built on testOptions.
    TunoraServer server({.port = port});
    server.start();
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(server.connectionUrl(), QStringLiteral("ws://%1:%2").arg(lan).arg(port));
    // Sent before the device connects, which is why its first frame is a state_sync and not a
    // song_change.
    server.broadcastSongChange(song());
    QWebSocket device;
    QStringList frames;
    QObject::connect(&device, &QWebSocket::textMessageReceived, [&](const QString& text) { frames << text; });
    device.open(QUrl(QStringLiteral("ws://%1:%2/").arg(lan).arg(port)));
    // What to expect depends on the machine: the policy under test also decides which branch
    // applies.
    if (!companion::isLocalNetworkPeer(QHostAddress(lan))) {
        // An address outside the private ranges is not the local network: refused.
        EXPECT_FALSE(waitUntil([&] { return device.state() == QAbstractSocket::ConnectedState; }, 2000));
        return;
    }
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 1; }));
    EXPECT_EQ(json::parse(frames[0])["type"], "state_sync");
    server.broadcastSectionChange(section("Chorus", 1, 0));
    ASSERT_TRUE(waitUntil([&] { return frames.size() == 2; }));
    EXPECT_EQ(json::parse(frames[1])["sectionLabel"], "Chorus");
}

TEST(TunoraServer, BindAddressIsASetting)
{
    QTemporaryDir dir;
    Prefs prefs(dir.filePath("prefs.ini"));
    // The configured address is used for binding and also appears in the URL, in place of the
    // looked-up one.
    prefs.setString(TunoraServer::bindAddressKey, "127.0.0.1");
    const quint16 port = orbek::test::freeLoopbackPort();
    TunoraServer server({.port = port, .prefs = &prefs});
    server.start();
    ASSERT_TRUE(server.isRunning());
    EXPECT_EQ(server.connectionUrl(), QStringLiteral("ws://127.0.0.1:%1").arg(port));
    server.stop();

    // The setting is read again at each start. A value that is no address makes the start fail
    // instead of falling back to all interfaces, which would open the server wider than asked.
    prefs.setString(TunoraServer::bindAddressKey, "not an address");
    server.start();
    EXPECT_FALSE(server.isRunning());
}

TEST(TunoraServer, IndependentPythonPeerReceivesTheReplay)
{
    QProcess probe;
    // A missing interpreter makes the wait fail and a missing module gives a non-zero exit code.
    // Both lead to a skip.
    probe.start("/usr/bin/python3", {"-c", "import websockets"});
    if (!probe.waitForFinished(10000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3-websockets is not installed";

    RunningServer s;
    s.server.broadcastSongChange(song());
    s.server.broadcastSectionChange(section("Chorus", 1, 5));
    const QString script = QStringLiteral(R"(
import asyncio, sys, websockets
async def main():
    async with websockets.connect("ws://127.0.0.1:%1/") as ws:
        print(await asyncio.wait_for(ws.recv(), 10), flush=True)
        await ws.send('{"type":"hello"}')
        print(await asyncio.wait_for(ws.recv(), 10), flush=True)
asyncio.run(main())
)")
                               .arg(s.port);
    QProcess peer;
    peer.start("/usr/bin/python3", {"-c", script});
    ASSERT_TRUE(peer.waitForStarted());
    // The next broadcast has to wait for the peer. Sent earlier, it would be merged into the first
    // frame, and the script's second recv would time out.
    ASSERT_TRUE(waitUntil([&] { return s.server.clientCount() == 1; }));
    s.server.broadcastSectionChange(section("Bridge", 2, 5));
    ASSERT_TRUE(waitUntil([&] { return peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.exitCode(), 0) << peer.readAllStandardError().toStdString();
    // The script prints one frame per line. Line breaks in the song are escaped in the JSON, so
    // splitting at line ends cannot cut a frame.
    const QStringList lines = QString::fromUtf8(peer.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    const Json sync = json::parse(lines[0]);
    EXPECT_EQ(sync["type"], "state_sync");
    EXPECT_EQ(sync["sectionLabel"], "Chorus");
    // The sections come from the song and the label from the section change, so this one frame
    // holds both.
    EXPECT_EQ(sync["sections"], Json::array({"Verse 1", "Chorus"}));
    EXPECT_EQ(json::parse(lines[1])["sectionLabel"], "Bridge");
}

TEST(CompanionPeerPolicy, LocalNetworkPeers)
{
    const std::vector<std::pair<const char*, bool>> cases = {
        {"127.0.0.1", true},
        {"127.5.4.3", true},
        {"::1", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.255", true},
        {"172.32.0.1", false},
        {"192.168.0.10", true},
        {"169.254.10.1", true},
        {"::ffff:192.168.1.2", true},
        {"::ffff:8.8.8.8", false},
        {"fd12::1", true},
        {"fe80::1", true},
        {"8.8.8.8", false},
        {"100.64.0.1", false},
        {"2001:db8::1", false},
        {"0.0.0.0", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(companion::isLocalNetworkPeer(QHostAddress(QString::fromLatin1(text))), expected) << text;
    // A null address, as from text that does not parse, is refused.
    EXPECT_FALSE(companion::isLocalNetworkPeer(QHostAddress()));
}

TEST(CompanionPeerPolicy, BrowserOrigins)
{
    // An empty origin passes because clients other than browsers usually send none. Otherwise the
    // scheme must be http or https and the whole host must be local: "localhost.evil.example"
    // merely begins like a local name, and ftp fails even with a private address.
    const std::vector<std::pair<const char*, bool>> cases = {
        {"", true},
        {"http://localhost:3000", true},
        {"https://LOCALHOST", true},
        {"http://127.0.0.1:8080", true},
        {"http://192.168.1.50", true},
        {"http://[fe80::1]", true},
        {"null", false},
        {"file://", false},
        {"https://evil.example", false},
        {"http://8.8.8.8", false},
        {"http://localhost.evil.example", false},
        {"ftp://192.168.1.2", false},
    };
    for (const auto& [origin, expected] : cases)
        EXPECT_EQ(companion::isAllowedOrigin(QString::fromLatin1(origin)), expected) << origin;
}

TEST(CompanionPeerPolicy, FramePreviewEscapesAndCuts)
{
    // The backslash is doubled, so an escape in the preview cannot be confused with the same
    // characters in the frame.
    EXPECT_EQ(companion::framePreview("a\nb\\c\x1b"), QStringLiteral("a\\nb\\\\c\\u001b"));
    // The limit counts the kept text. The note with the full length is added on top of it.
    EXPECT_EQ(companion::framePreview(QString(100, u'x'), 10), QString(10, u'x') + "... (100 characters)");
    // U+202E reverses the direction in which the following text is displayed, so it is escaped
    // although it is no ASCII control character.
    EXPECT_EQ(companion::framePreview(QStringLiteral("\u202Eevil")), QStringLiteral("\\u202eevil"));
}
