// The realtime channel against a WebSocket server in the test that speaks the Phoenix frames:
// the join with its configuration and token, heartbeats, change events, leaving, reconnecting.
#include "core/backend_test_env.h"
#include "core/realtime_channel.h"

#include <QSignalSpy>
#include <QWebSocket>
#include <QWebSocketServer>

using namespace orbek;
using namespace orbek::test;

namespace {

// Accepts connections on the test's own event loop, so it advances only while a test waits in
// QTest. Request URLs and parsed frames pile up across connections and are not cleared, which lets
// tests count reconnects by the size of these lists. Joins and heartbeats are answered; other
// frames are just recorded.
class FakeRealtimeServer
{
public:
    FakeRealtimeServer()
    {
        // One signal may stand for several waiting connections, so the loop drains them until a
        // null pointer comes back. Sockets are kept in order of arrival: index 0 is the first
        // connection, the last one the newest.
        QObject::connect(&m_server, &QWebSocketServer::newConnection, &m_server, [this] {
            while (QWebSocket* socket = m_server.nextPendingConnection()) {
                sockets.append(socket);
                urls.append(socket->requestUrl());
                QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this, socket](const QString& text) {
                    const Json frame = Json::parse(text.toStdString());
                    frames.append(frame);
                    // The switches and the join answer are read when the frame arrives, so a test
                    // can change them between two attempts of the same channel.
                    if (frame["event"] == "phx_join" && answerJoins)
                        reply(socket, frame, joinStatus, joinResponse);
                    else if (frame["event"] == "heartbeat" && answerHeartbeats)
                        reply(socket, frame, "ok", Json::object());
                });
            }
        });
        // Port 0 lets the system choose a free port, so baseUrl() is meaningful only after this
        // call.
        m_server.listen(QHostAddress::LocalHost, 0);
    }
    ~FakeRealtimeServer()
    {
        for (QWebSocket* socket : sockets)
            socket->abort();
    }

    QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }

    // Copies topic and ref from the request, which is how Phoenix ties a reply to its request: a
    // join with ref "1" is answered with ref "1".
    static void reply(QWebSocket* socket, const Json& to, const char* status, const Json& response)
    {
        Json out = {{"topic", to["topic"]},
                    {"event", "phx_reply"},
                    {"payload", {{"status", status}, {"response", response}}},
                    {"ref", to["ref"]}};
        socket->sendTextMessage(QString::fromStdString(out.dump()));
    }
    // Sends the bytes as they are, without building or checking JSON, so malformed text can be
    // sent too. The socket number is the index in order of connection.
    void send(int socket, const QByteArray& frame) { sockets.at(socket)->sendTextMessage(QString::fromUtf8(frame)); }

    QList<Json> framesOf(const char* event) const
    {
        QList<Json> out;
        for (const Json& f : frames)
            if (f["event"] == event)
                out << f;
        return out;
    }

    QList<QWebSocket*> sockets;
    QList<QUrl> urls;
    QList<Json> frames;
    bool answerJoins = true;
    bool answerHeartbeats = true;
    const char* joinStatus = "ok";
    // A join answer as the server gives it for one binding. The change frame in the first test
    // carries the same id, 31339675, in its ids list.
    Json joinResponse = Json::parse(R"({"postgres_changes":[{"id":31339675,"event":"*","schema":"public",
        "table":"organization_members","filter":"organization_id=eq.org-1"}]})");

private:
    QWebSocketServer m_server{QStringLiteral("fake realtime"), QWebSocketServer::NonSecureMode};
};

class RealtimeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The address must be stored before the client is made and the session restored before the
        // channel joins, because the join frame is expected to carry "access-1". The session runs
        // for another 3000 seconds, so no renewal is due during a test.
        env.prefs.setString(BackendSettings::kUrlKey, realtime.baseUrl());
        env.storeSession("access-1", "refresh-1", QDateTime::currentDateTimeUtc().addSecs(3000), realtime.baseUrl());
        client = env.makeClient();
        await(client->restoreSession());
        channel = std::make_unique<RealtimeChannel>(*client, "members_org-1");
        channel->onPostgresChanges(PostgresChangeFilter::equals("organization_members", "organization_id", "org-1"));
        // Short delays keep several reconnects well inside the 5000 ms waits of the tests.
        channel->setReconnectDelays({50, 100});
    }

    // Runs the event loop until the channel is joined and returns false after five seconds. It
    // returns at once when the state is already Joined, so after a drop the tests first wait for a
    // new join frame.
    bool joined()
    {
        return QTest::qWaitFor([&] { return channel->state() == RealtimeChannel::State::Joined; }, 5000);
    }

    // Members are destroyed in reverse order: the channel goes before the client it was built on,
    // and both go before the fake server and the environment.
    BackendEnv env;
    FakeRealtimeServer realtime;
    std::unique_ptr<BackendClient> client;
    std::unique_ptr<RealtimeChannel> channel;
};

} // namespace

TEST_F(RealtimeTest, JoinsReceivesChangesAndLeaves)
{
    QSignalSpy subscribed(channel.get(), &RealtimeChannel::subscribed);
    QList<PostgresChange> changes;
    QObject::connect(channel.get(), &RealtimeChannel::postgresChange, channel.get(),
                     [&](const PostgresChange& change) { changes << change; });
    channel->subscribe();
    ASSERT_TRUE(joined());
    EXPECT_EQ(subscribed.count(), 1);

    ASSERT_EQ(realtime.urls.size(), 1);
    EXPECT_EQ(realtime.urls[0].path(), "/realtime/v1/websocket");
    EXPECT_EQ(realtime.urls[0].query(), QString("apikey=") + kTestKey + "&vsn=1.0.0");
    ASSERT_FALSE(realtime.frames.isEmpty());
    // The dumped text is compared, so the order of the keys counts as well as their values. Both
    // ref and join_ref are "1" for the first join.
    EXPECT_EQ(realtime.frames[0].dump(),
              R"({"topic":"realtime:members_org-1","event":"phx_join","payload":{"config":{"broadcast":{"ack":false,)"
              R"("self":false},"presence":{"key":""},"postgres_changes":[{"event":"*","schema":"public",)"
              R"("table":"organization_members","filter":"organization_id=eq.org-1"}],"private":false},)"
              R"("access_token":"access-1"},"ref":"1","join_ref":"1"})");

    // A change of this channel arrives; frames of other topics and unknown events do not.
    realtime.send(0, R"({"topic":"realtime:other","event":"postgres_changes","ref":null,"payload":{"ids":[1],
        "data":{"type":"INSERT","schema":"public","table":"organization_members","record":{"id":"x"}}}})");
    realtime.send(0, R"({"topic":"realtime:members_org-1","event":"presence_state","ref":null,"payload":{}})");
    realtime.send(0, R"(not json)");
    realtime.send(
        0, R"({"topic":"realtime:members_org-1","event":"postgres_changes","ref":null,"payload":{"ids":[31339675],
        "data":{"columns":[{"name":"id","type":"uuid"}],"commit_timestamp":"2025-03-09T18:02:11.421Z","errors":null,
        "old_record":{},"record":{"id":"m-7","organization_id":"org-1","user_id":"u-7","role":"member"},
        "schema":"public","table":"organization_members","type":"INSERT"}}})");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }, 5000));
    // Frames on one socket arrive in order, so the three unwanted ones were handled before the
    // good one. The short extra wait would also catch a change reported late or twice.
    QTest::qWait(50);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0].eventType, "INSERT");
    EXPECT_EQ(changes[0].table, "organization_members");
    EXPECT_EQ(changes[0].commitTimestamp, "2025-03-09T18:02:11.421Z");
    EXPECT_EQ(changes[0].record["user_id"], "u-7");

    channel->unsubscribe();
    // The state is Closed as soon as unsubscribe() returns; the leave frame and the closing of the
    // socket follow through the event loop and are waited for below.
    EXPECT_EQ(channel->state(), RealtimeChannel::State::Closed);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime.framesOf("phx_leave").isEmpty(); }, 5000));
    const Json leave = realtime.framesOf("phx_leave")[0];
    EXPECT_EQ(leave["topic"], "realtime:members_org-1");
    EXPECT_EQ(leave["join_ref"], "1");
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return realtime.sockets[0]->state() == QAbstractSocket::UnconnectedState; }, 5000));
    QTest::qWait(200);
    EXPECT_EQ(realtime.urls.size(), 1); // no reconnect after leaving
}

TEST_F(RealtimeTest, HeartbeatsKeepTheConnectionAndASilentServerIsLeft)
{
    channel->setHeartbeatInterval(100);
    channel->subscribe();
    ASSERT_TRUE(joined());
    // Three beats on a single connection show that answered beats keep it open, since an
    // unanswered one leads to a new connection.
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.framesOf("heartbeat").size() >= 3; }, 5000));
    const Json beat = realtime.framesOf("heartbeat")[0];
    EXPECT_EQ(beat["topic"], "phoenix");
    EXPECT_EQ(beat["payload"], Json::object());
    EXPECT_TRUE(beat["ref"].is_string());
    EXPECT_EQ(realtime.urls.size(), 1);

    // The server stops answering: after one unanswered beat the client connects and joins anew.
    realtime.answerHeartbeats = false;
    // Heartbeats stay unanswered on the new connection too, so the wait ends at the second join
    // and does not expect the count to settle.
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.framesOf("phx_join").size() == 2; }, 5000));
    EXPECT_EQ(realtime.urls.size(), 2);
}

TEST_F(RealtimeTest, ReconnectsAfterADropAndRetriesARefusedJoin)
{
    QStringList errors;
    QObject::connect(channel.get(), &RealtimeChannel::channelError, channel.get(),
                     [&](const QString& message) { errors << message; });
    realtime.joinStatus = "error";
    realtime.joinResponse = {{"reason", "Unauthorized: You do not have permissions to read from this Channel topic"}};
    channel->subscribe();
    // A second join frame proves that the refusal was followed by a retry. The reported error is
    // the reason text of the refused reply.
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.framesOf("phx_join").size() >= 2; }, 5000));
    EXPECT_EQ(channel->state() == RealtimeChannel::State::Joined, false);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors[0], "Unauthorized: You do not have permissions to read from this Channel topic");

    realtime.joinStatus = "ok";
    // An accepted join whose answer lists no bindings still brings the channel to Joined.
    realtime.joinResponse = Json::object();
    ASSERT_TRUE(joined());

    // The connection drops: a new one joins again.
    const qsizetype joins = realtime.framesOf("phx_join").size();
    // The newest socket is the live one. Aborting it ends the connection without a closing
    // handshake, as a lost network would.
    realtime.sockets.last()->abort();
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.framesOf("phx_join").size() == joins + 1; }, 5000));
    ASSERT_TRUE(joined());

    // The server closes the channel itself: rejoin as well.
    realtime.send(int(realtime.sockets.size() - 1),
                  R"({"topic":"realtime:members_org-1","event":"phx_close","ref":null,"payload":{}})");
    // Only join frames are counted, so it does not matter here whether the rejoin uses the open
    // connection or a new one.
    ASSERT_TRUE(QTest::qWaitFor([&] { return realtime.framesOf("phx_join").size() == joins + 2; }, 5000));
}

TEST_F(RealtimeTest, ARenewedTokenIsHandedToTheJoinedChannel)
{
    channel->subscribe();
    ASSERT_TRUE(joined());

    // The renewal goes to the authentication service, a separate fake here.
    env.server.setHandler(
        [](const HttpRequest&) { return HttpResponse::json(200, tokenAnswer("access-2", "refresh-2")); });
    // The address is switched only after the join: the renewal goes to env.server while the open
    // socket stays with the realtime fake, where the new token must turn up.
    env.prefs.setString(BackendSettings::kUrlKey, env.server.baseUrl());
    await(client->refreshSession());

    ASSERT_TRUE(QTest::qWaitFor([&] { return !realtime.framesOf("access_token").isEmpty(); }, 5000));
    const Json frame = realtime.framesOf("access_token")[0];
    EXPECT_EQ(frame["topic"], "realtime:members_org-1");
    EXPECT_EQ(frame["payload"]["access_token"], "access-2");
}
