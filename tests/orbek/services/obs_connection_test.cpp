// The OBS client's connection against a loopback obs-websocket 5 server: handshake and
// authentication, requests and their failures, message checks, the reconnect schedule, settings.
#include "common/clock.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/obs_websocket_service.h"
#include "support/fake_clock.h"
#include "support/fake_obs_server.h"
#include "support/free_port.h"
#include "support/wait_until.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using namespace orbek::test;

namespace {

// Everything the client logs while it lives.
class LogCapture
{
public:
    // Takes over Qt's message handler and remembers the previous one. Until destruction, messages
    // are collected here and not passed on. Create it before the client, so that messages from the
    // client's constructor are caught too.
    LogCapture() { s_lines.clear(), m_previous = qInstallMessageHandler(&LogCapture::handler); }
    // Puts the earlier handler back, so captures have to end in the reverse order of their
    // creation.
    ~LogCapture() { qInstallMessageHandler(m_previous); }
    static QString all() { return s_lines.join(u'\n'); }
    static bool contains(const QString& text) { return all().contains(text); }

private:
    static void handler(QtMsgType, const QMessageLogContext&, const QString& message) { s_lines.append(message); }
    // Static because Qt's handler is a plain function without a context pointer. Two captures
    // alive at once would therefore share these lines, and the second would clear those of the
    // first.
    static inline QStringList s_lines;
    QtMessageHandler m_previous;
};

// Still stores values like its base class but reports itself as degraded, which is the condition
// under which the client must not give up the old copy of the password.
class FailingKeychain : public InMemorySessionStore
{
public:
    bool degraded() const override { return true; }
};

// Runs the real client against a loopback server. Sockets work in real time, while time-outs and
// reconnect delays follow the clock handed to the client; tests with a FakeClock therefore mix
// advance() for timers with waitUntil() for network traffic.
class ObsConnectionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        ASSERT_TRUE(server.listen());
        prefs->setString("obs_ws_host", "127.0.0.1");
        prefs->setInt("obs_ws_port", server.port());
    }

    // The client reads its settings when it is built, and with obs_ws_auto_connect set it starts
    // connecting without a call to connect(). Preferences and server behaviour must therefore be
    // in place before this call. Calling it again replaces the earlier client.
    ObsWebSocketService& makeClient(Clock& clock = Clock::system())
    {
        client = std::make_unique<ObsWebSocketService>(*prefs, keychain, clock);
        return *client;
    }

    // isConnected() turns true after the handshake, not when the socket opens, so requests are
    // accepted once this returns true.
    bool connectAndIdentify(ObsWebSocketService& c)
    {
        c.connect();
        return waitUntil([&] { return c.isConnected(); });
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    InMemorySessionStore keychain;
    FakeObsServer server;
    std::unique_ptr<ObsWebSocketService> client;
};

// Needs no fixture because generateAuth() is static. Its arguments are password, salt and
// challenge, in this order.
TEST(ObsAuth, MatchesThePublishedExample)
{
    // The obs-websocket documentation's worked example of the two-step SHA-256 scheme.
    EXPECT_EQ(ObsWebSocketService::generateAuth("supersecretpassword", "lM3MkjlwJWiUj5dS0ybMDgWBctciSHY4B5sXIx3uuxQ=",
                                                "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY="),
              "1Ct943GAT+6YQUUX47Ia/ncufilbe6+oD6lY+5kaCu4=");
}

TEST_F(ObsConnectionTest, HandshakeWithPasswordIdentifiesAndNeverLogsTheSecret)
{
    server.setPassword("s3cret-pass");
    // Stored before the client exists, since the client looks up its password while starting.
    keychain.save("s3cret-pass");
    LogCapture log;
    auto& c = makeClient();
    QSignalSpy changed(&c, &ObsWebSocketService::changed);
    ASSERT_TRUE(connectAndIdentify(c));
    ASSERT_EQ(server.identifies().size(), 1);
    const Json identify = server.identifies().front();
    EXPECT_EQ(identify["rpcVersion"], 1);
    EXPECT_EQ(identify["eventSubscriptions"], 131071);
    const std::string auth = identify["authentication"];
    // The server's salt and challenge are fixed, so the expected answer can be computed here and
    // compared with the one that was sent.
    EXPECT_EQ(QString::fromStdString(auth),
              ObsWebSocketService::generateAuth("s3cret-pass", FakeObsServer::kSalt, FakeObsServer::kChallenge));
    EXPECT_TRUE(c.errorMessage().isEmpty());
    EXPECT_GT(changed.count(), 0);
    // The client asks for the inputs by itself after identifying. Waiting for that request lets
    // the start-up messages be written before the log is searched.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("GetInputList") == 1; }));
    EXPECT_TRUE(log.contains("[OBS WS] Connected to OBS"));
    EXPECT_FALSE(log.contains("s3cret-pass"));
    // The derived authentication string must stay out of the log just like the password itself.
    EXPECT_FALSE(log.contains(QString::fromStdString(auth)));
}

TEST_F(ObsConnectionTest, IdentifyCarriesAuthenticationOnlyWhenAskedAndAPasswordIsSet)
{
    // No authentication asked, password set: none sent.
    keychain.save("unused");
    // The server was given no password and so does not ask for one; a stored password alone must
    // not add the field.
    auto& c = makeClient();
    ASSERT_TRUE(connectAndIdentify(c));
    EXPECT_FALSE(server.identifies().front().contains("authentication"));
}

TEST_F(ObsConnectionTest, AuthenticationAskedWithoutPasswordStopsWithoutRetrying)
{
    server.setPassword("needed");
    // With automatic connection on, a normal drop would lead to a new attempt, so the absence of
    // one below means something.
    prefs->setBool("obs_ws_auto_connect", true);
    FakeClock clock;
    auto& c = makeClient(clock);
    ASSERT_TRUE(waitUntil([&] { return c.errorMessage() == "OBS requires a password"; }));
    EXPECT_FALSE(c.isConnected());
    // The client stops before identifying and does not send an Identify that lacks the requested
    // field.
    EXPECT_TRUE(server.identifies().isEmpty());
    EXPECT_FALSE(c.reconnectPending());
    // 60 s is far beyond the 5 s reconnect delay. The short real wait after it would let a newly
    // started socket reach the server and raise the connection count.
    clock.advance(60'000);
    QTest::qWait(50);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(ObsConnectionTest, RefusedAuthenticationOrRpcVersionIsReportedAndNotRetried)
{
    // One body serves both refusals: the flag picks whether the password or the protocol version
    // is what the server turns down.
    struct Case
    {
        const char* name;
        bool wrongPassword;
        const char* error;
    };
    for (const Case& k : {Case{"wrong password", true, "Authentication failed"},
                          Case{"rpc version", false, "Your RPC version is not supported."}}) {
        SCOPED_TRACE(k.name);
        // A server of its own for each case keeps the connection counts apart. Its port differs
        // from the fixture's, hence the new port setting before the client is built.
        FakeObsServer peer;
        ASSERT_TRUE(peer.listen());
        prefs->setInt("obs_ws_port", peer.port());
        prefs->setBool("obs_ws_auto_connect", true);
        peer.setPassword("right");
        // In the version case the password is right, so the refusal can come from the version
        // alone.
        keychain.save(k.wrongPassword ? "wrong" : "right");
        peer.setRejectRpcVersion(!k.wrongPassword);
        FakeClock clock;
        auto& c = makeClient(clock);
        ASSERT_TRUE(waitUntil([&] { return c.errorMessage() == k.error; }));
        EXPECT_FALSE(c.isConnected());
        EXPECT_FALSE(c.reconnectPending());
        clock.advance(60'000);
        QTest::qWait(50);
        EXPECT_EQ(peer.connectionCount(), 1);
        // The client uses this round's clock and is connected to this round's server, so it has to
        // go before both leave scope.
        client.reset();
    }
}

TEST_F(ObsConnectionTest, RequestIdsRiseAcrossReconnectsAndAnswersMatchById)
{
    auto& c = makeClient();
    ASSERT_TRUE(connectAndIdentify(c));
    // Lets the client's own start-up request arrive first, so that it is the first one in the
    // server's records.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("GetInputList") == 1; }));
    // The first request of the client is req_0.
    EXPECT_EQ(server.requests().front()["requestId"], "req_0");

    // Answers out of order still reach their own requests.
    server.setHandler("GetVersion", [](const Json&) {
        return FakeObsServer::Reply{true, {{"v", "slow"}}, 100, {}, false, 200};
    });
    server.setHandler("GetStats", [](const Json&) { return FakeObsServer::Reply{true, {{"v", "fast"}}}; });
    QString slow, fast;
    c.request("GetVersion", std::nullopt, [&](const ObsResult& r) { slow = QString::fromStdString(r.data["v"]); });
    c.request("GetStats", std::nullopt, [&](const ObsResult& r) { fast = QString::fromStdString(r.data["v"]); });
    ASSERT_TRUE(waitUntil([&] { return !slow.isEmpty(); }));
    EXPECT_EQ(slow, "slow");
    EXPECT_EQ(fast, "fast");

    // The server keeps its records across connections, so the old count is also the index of the
    // first request after the reconnect.
    const int before = int(server.requests().size());
    const std::string lastId = server.requests().back()["requestId"];
    c.disconnect();
    c.connect();
    ASSERT_TRUE(waitUntil([&] { return c.isConnected() && int(server.requests().size()) > before; }));
    const std::string nextId = server.requests()[before]["requestId"];
    // substr(4) cuts off "req_" and the rest is compared as a number; as text, req_10 would sort
    // before req_9. A counter that began again after a reconnect could let an old answer match a
    // new request.
    EXPECT_GT(std::stoi(nextId.substr(4)), std::stoi(lastId.substr(4)));
}

TEST_F(ObsConnectionTest, FailedLateAndUnknownAnswers)
{
    // With a fake clock the 10 s limit can't pass by itself during the real waits of this test.
    FakeClock clock;
    auto& c = makeClient(clock);
    ASSERT_TRUE(connectAndIdentify(c));

    struct Case
    {
        const char* name;
        FakeObsServer::Reply reply;
        QString error;
    };
    // These replies cover how the error text is built from code and comment: a missing comment
    // becomes "Unknown error" and a missing code becomes 0.
    FakeObsServer::Reply noComment{false, Json::object(), 604};
    FakeObsServer::Reply noCode{false, Json::object(), 0, QString("Boom"), true};
    FakeObsServer::Reply withBoth{false, Json::object(), 600, QString("No source was found")};
    for (const Case& k :
         {Case{"no comment", noComment, "OBS error 604: Unknown error"}, Case{"no code", noCode, "OBS error 0: Boom"},
          Case{"both", withBoth, "OBS error 600: No source was found"}}) {
        SCOPED_TRACE(k.name);
        // The handler refers to the loop's current case. That holds because the round waits for
        // its answer before moving on.
        server.setHandler("Probe", [&](const Json&) { return k.reply; });
        std::optional<ObsResult> result;
        c.request("Probe", Json{{"x", 1}}, [&](const ObsResult& r) { result = r; });
        ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(result->ok);
        EXPECT_EQ(result->error, k.error);
    }

    // No answer: the time-out after 10 s; the late answer afterwards changes nothing.
    server.setHandler("Slow", [](const Json&) {
        return FakeObsServer::Reply{true, {{"late", true}}, 100, {}, false, 300};
    });
    int calls = 0;
    std::optional<ObsResult> result;
    c.request("Slow", std::nullopt, [&](const ObsResult& r) { ++calls, result = r; });
    // Checks the limit to the millisecond: still open at 9,999, failed at 10,000. The time-out
    // runs inside advance(), so no waiting is needed before looking at the result.
    clock.advance(9'999);
    EXPECT_FALSE(result.has_value());
    clock.advance(1);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error, "Request Slow timed out");
    // Real time this time: it outlasts the held-back answer, so that the answer arrives after its
    // request has already failed. The counter shows that the callback ran once.
    QTest::qWait(500);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(c.pendingRequestCount(), 0);

    // An answer under an id nobody asked for is ignored; the real request still gets its own.
    server.setHandler("Wrong", [](const Json&) {
        FakeObsServer::Reply r{true, {{"a", 1}}};
        // The server answers, but under a different id, so the request stays open until its own
        // time-out.
        r.idOverride = "req_999999";
        return r;
    });
    result.reset();
    c.request("Wrong", std::nullopt, [&](const ObsResult& r) { result = r; });
    QTest::qWait(200);
    EXPECT_FALSE(result.has_value());
    clock.advance(10'000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error, "Request Wrong timed out");
}

TEST_F(ObsConnectionTest, RequestsWhileDisconnectedFailAtOnceAndPendingOnesFailOnDrop)
{
    auto& c = makeClient();
    std::optional<ObsResult> result;
    // Without a connection the callback runs inside request() itself. Callers must be prepared for
    // it to be called before request() returns.
    c.request("GetSceneList", std::nullopt, [&](const ObsResult& r) { result = r; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error, "Not connected to OBS");

    ASSERT_TRUE(connectAndIdentify(c));
    // The server records this request but sends no answer, which keeps it pending.
    server.setHandler("Never", [](const Json&) { return FakeObsServer::Reply{true, {}, 100, {}, false, 0, true}; });
    result.reset();
    c.request("Never", std::nullopt, [&](const ObsResult& r) { result = r; });
    // Makes sure the request has reached the server before the connection is closed.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("Never") == 1; }));
    server.closeClients(1000);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_EQ(result->error, "Disconnected");
    EXPECT_FALSE(c.isConnected());
    // A drop fails the open requests at once and forgets them, so their time-outs can't report a
    // second failure.
    EXPECT_EQ(c.pendingRequestCount(), 0);
}

TEST_F(ObsConnectionTest, BrokenFramesAreLoggedAndDropped)
{
    LogCapture log;
    auto& c = makeClient();
    ASSERT_TRUE(connectAndIdentify(c));
    // The list goes through the ways a frame can be wrong: not JSON, not an object, op missing or
    // of the wrong type, d missing or of the wrong type, an unknown op, nesting that is too deep,
    // and an answer to a request that was not made.
    const QStringList frames = {"not json",
                                "[1,2]",
                                R"({"d":{}})",
                                R"({"op":"five","d":{}})",
                                R"({"op":5,"d":"x"})",
                                R"({"op":42,"d":{}})",
                                R"({"op":9,"d":{}})",
                                R"({"op":7})",
                                R"({"op":5})",
                                QString(300, u'[') + QString(300, u']'),
                                R"({"op":7,"d":{"requestId":"req_424242","requestStatus":{"result":true}}})"};
    for (const QString& f : frames)
        server.sendText(f);
    // A valid event sent last serves as a marker. Frames arrive in order, so once it has taken
    // effect the broken ones before it have been handled, and the connection has survived them.
    server.sendEvent("StudioModeStateChanged", {{"studioModeEnabled", true}});
    ASSERT_TRUE(waitUntil([&] { return c.studioModeEnabled(); }));
    EXPECT_TRUE(c.isConnected());
    EXPECT_TRUE(log.contains("[OBS WS] Error parsing message:"));
    EXPECT_TRUE(log.contains("[OBS WS] Unknown opcode: 42"));
    EXPECT_TRUE(log.contains("[OBS WS] Unknown opcode: missing"));
    // The frame of 300 nested brackets exceeds the limit of 256.
    EXPECT_TRUE(log.contains("nested deeper than 256"));
}

TEST_F(ObsConnectionTest, ReconnectsFiveTimesFiveSecondsApartThenStops)
{
    // Nothing listens on this port.
    prefs->setInt("obs_ws_port", freeLoopbackPort());
    prefs->setBool("obs_ws_auto_connect", true);
    // The fake clock lets the five delays of 5 s pass without real waiting.
    FakeClock clock;
    LogCapture log;
    auto& c = makeClient(clock);
    // The first attempt comes from the automatic connection and is refused in real time, after
    // which the first delay is running.
    ASSERT_TRUE(waitUntil([&] { return c.reconnectPending(); }));
    EXPECT_EQ(c.errorMessage(), QString("Failed to connect to OBS at 127.0.0.1:%1").arg(c.port()));
    for (int attempt = 1; attempt <= 5; ++attempt) {
        SCOPED_TRACE(attempt);
        // The count goes up when a delay is scheduled, not when it ends, so during the first delay
        // it is already 1.
        EXPECT_EQ(c.reconnectAttempts(), attempt);
        clock.advance(4'999);
        EXPECT_FALSE(log.contains(QString("Attempting reconnect (%1/5)").arg(attempt)));
        clock.advance(1);
        EXPECT_TRUE(log.contains(QString("Attempting reconnect (%1/5)").arg(attempt)));
        // The refusal again arrives in real time. After attempts 1 to 4 another delay follows;
        // after the fifth, automatic connection is switched off instead, so the wait accepts
        // either outcome.
        ASSERT_TRUE(waitUntil([&] { return c.reconnectPending() || !c.autoConnect(); }));
    }
    EXPECT_FALSE(c.autoConnect());
    // The default is true, so a missing key would fail here: the false must really have been
    // saved.
    EXPECT_FALSE(prefs->getBool("obs_ws_auto_connect", true));
    EXPECT_EQ(c.errorMessage(), "Reconnect failed after 5 attempts. Use Connect to retry.");
    EXPECT_TRUE(log.contains("[OBS WS] Max reconnect attempts (5) reached. Stopping."));
    // No timer is left behind that could start another attempt later.
    EXPECT_EQ(clock.pending(), 0);

    // After the limit: new settings and one more connect make a single attempt, then stop again.
    c.updateSettings("127.0.0.1", "", c.port());
    c.connect();
    ASSERT_TRUE(waitUntil([&] { return !c.autoConnect(); }));
    EXPECT_EQ(c.errorMessage(), "Reconnect failed after 5 attempts. Use Connect to retry.");
    EXPECT_FALSE(c.reconnectPending());
}

TEST_F(ObsConnectionTest, EachOpenedSocketResetsTheCount)
{
    prefs->setBool("obs_ws_auto_connect", true);
    FakeClock clock;
    auto& c = makeClient(clock);
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    // OBS goes away and comes back between attempts, many times over: never reaches the limit.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        // This ends the sockets while the server goes on listening, so the next attempt can
        // succeed.
        server.closeClients(1001, "OBS is closing");
        ASSERT_TRUE(waitUntil([&] { return c.reconnectPending(); }));
        // 1 while the delay runs, 0 again once connected: the opened socket resets it.
        EXPECT_EQ(c.reconnectAttempts(), 1);
        clock.advance(5'000);
        ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
        EXPECT_EQ(c.reconnectAttempts(), 0);
    }
    EXPECT_TRUE(c.autoConnect());

    // A peer that drops TCP without a close frame is a close too: reconnect.
    server.abortClients();
    ASSERT_TRUE(waitUntil([&] { return c.reconnectPending(); }));
}

TEST_F(ObsConnectionTest, UserDisconnectStopsReconnectingAndSaves)
{
    prefs->setBool("obs_ws_auto_connect", true);
    FakeClock clock;
    auto& c = makeClient(clock);
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    // The user's wish is stored as well: automatic connection goes off here and in the
    // preferences.
    c.disconnect();
    EXPECT_FALSE(c.isConnected());
    EXPECT_FALSE(c.autoConnect());
    EXPECT_FALSE(prefs->getBool("obs_ws_auto_connect", true));
    // Leaves time for the socket's own closing to be reported, which must not be taken for a lost
    // connection and start a delay.
    QTest::qWait(100);
    EXPECT_FALSE(c.reconnectPending());
    clock.advance(60'000);
    EXPECT_EQ(server.connectionCount(), 1);
}

TEST_F(ObsConnectionTest, ConnectWhileOpeningReplacesTheSocketCleanly)
{
    // The delayed Hello holds the first socket in mid-handshake, long enough to call connect() a
    // second time.
    server.setHelloDelayMs(300);
    auto& c = makeClient();
    c.connect();
    // The server must have accepted the first socket before it is replaced, otherwise the total of
    // two connections would not be certain.
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
    c.connect(); // the first socket is still waiting for Hello
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    ASSERT_TRUE(waitUntil([&] { return server.clientCount() == 1; }));
    EXPECT_EQ(server.connectionCount(), 2);
    // Also longer than the 300 ms delay, so a Hello meant for the first socket would have been due
    // by now. The late events of that socket must not disturb the new connection, and just one
    // client has identified.
    QTest::qWait(400); // the abandoned socket's close has long arrived
    EXPECT_TRUE(c.isConnected());
    EXPECT_EQ(server.clientCount(), 1);
    EXPECT_EQ(server.identifiedCount(), 1);

    // connect while connected does nothing.
    c.connect();
    QTest::qWait(100);
    EXPECT_EQ(server.connectionCount(), 2);
}

TEST_F(ObsConnectionTest, MissingHelloLeavesTheClientWaitingWithoutRequests)
{
    // The socket opens, but without a Hello the client has nothing to answer and does not
    // identify.
    server.setSendHello(false);
    auto& c = makeClient();
    c.connect();
    ASSERT_TRUE(waitUntil([&] { return server.connectionCount() == 1; }));
    QTest::qWait(200);
    EXPECT_FALSE(c.isConnected());
    EXPECT_TRUE(server.requests().isEmpty());
    std::optional<ObsResult> result;
    // An open socket is not enough for requests: before the handshake is done they fail at once,
    // with the same error as without a socket.
    c.request("GetSceneList", std::nullopt, [&](const ObsResult& r) { result = r; });
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->error, "Not connected to OBS");
}

TEST_F(ObsConnectionTest, SettingsLoadSaveAndThePasswordMovesIntoTheKeychain)
{
    // Stands for settings that hold the password in plain text, which the client takes over when
    // it starts.
    prefs->setString("obs_ws_password", "legacy-plain");
    auto& c = makeClient();
    ASSERT_TRUE(waitUntil([&] { return c.password() == "legacy-plain"; }));
    // The plain copy disappears some time after the password is loaded, so this is waited for; the
    // keychain must hold the password by then.
    ASSERT_TRUE(waitUntil([&] { return !prefs->contains("obs_ws_password"); }));
    EXPECT_EQ(keychain.stored(), QByteArray("legacy-plain"));
    EXPECT_EQ(c.host(), "127.0.0.1");

    c.updateSettings("obs.local", "new-pass", 4460);
    EXPECT_TRUE(c.autoConnect());
    // A second Prefs object on the same file shows what was written to disk, not what the first
    // one holds in memory. The keychain, in contrast, is updated with a delay and has to be waited
    // for.
    Prefs reread(prefs->filePath());
    EXPECT_EQ(reread.getString("obs_ws_host"), "obs.local");
    EXPECT_EQ(reread.getInt("obs_ws_port"), 4460);
    EXPECT_TRUE(reread.getBool("obs_ws_auto_connect"));
    EXPECT_FALSE(reread.contains("obs_ws_password"));
    ASSERT_TRUE(waitUntil([&] { return keychain.stored() == QByteArray("new-pass"); }));
    c.updateSettings("obs.local", "", 4460);
    ASSERT_TRUE(waitUntil([&] { return !keychain.stored().has_value(); }));
    // The old client is removed before the keychain is filled again, so that the new one alone
    // works with the entry.
    client.reset();

    // Without a legacy key the keychain alone is read.
    keychain.save("from-keychain");
    auto& again = makeClient();
    ASSERT_TRUE(waitUntil([&] { return again.password() == "from-keychain"; }));
}

TEST_F(ObsConnectionTest, LegacyPasswordStaysWhenTheKeychainCannotTakeIt)
{
    prefs->setString("obs_ws_password", "legacy-plain");
    FailingKeychain failing;
    // Built directly because makeClient() would hand over the fixture's working keychain. It is
    // declared after the failing one and so destroyed before it.
    ObsWebSocketService c(*prefs, failing, Clock::system());
    ASSERT_TRUE(waitUntil([&] { return c.password() == "legacy-plain"; }));
    // Gives the move into the keychain time to take place if it were going to. The password stays
    // usable in the client, and its stored copy must stay too, or it would be lost at the next
    // start.
    QTest::qWait(50);
    EXPECT_TRUE(prefs->contains("obs_ws_password"));
}

TEST_F(ObsConnectionTest, StreamErrorDropsWithoutReconnect)
{
    prefs->setBool("obs_ws_auto_connect", true);
    FakeClock clock;
    auto& c = makeClient(clock);
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    // The network fails under an open socket (not a close by the peer).
    QWebSocket* socket = c.findChild<QWebSocket*>();
    ASSERT_NE(socket, nullptr);
    emit socket->error(QAbstractSocket::NetworkError);
    ASSERT_TRUE(waitUntil([&] { return !c.isConnected(); }));
    EXPECT_TRUE(c.errorMessage().startsWith("Connection error: "));
    // Unlike a close by the peer, an error on an open socket starts no delay, even with automatic
    // connection on.
    EXPECT_FALSE(c.reconnectPending());
}

TEST_F(ObsConnectionTest, OversizedMessageClosesTheSocketAndReconnects)
{
    prefs->setBool("obs_ws_auto_connect", true);
    FakeClock clock;
    auto& c = makeClient(clock);
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
    // 1024 characters over the limit. An x takes one byte in UTF-8, so characters and bytes are
    // the same number here.
    server.sendText(QString(int(ObsWebSocketService::kMaxIncomingMessageBytes) + 1024, u'x'));
    ASSERT_TRUE(waitUntil([&] { return !c.isConnected(); }));
    // The oversized message costs the connection but counts as a drop, not as an error that ends
    // the attempts, so the usual 5 s delay leads to a new connection.
    EXPECT_TRUE(c.reconnectPending());
    clock.advance(5'000);
    ASSERT_TRUE(waitUntil([&] { return c.isConnected(); }));
}

} // namespace
