#pragma once

#include "common/json_read.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <optional>

class QWebSocket;
class QWebSocketServer;

namespace orbek::test {

// An obs-websocket 5 server on loopback that speaks the real protocol (JSON text frames, Hello /
// Identify / Identified with the SHA-256 challenge, requests, responses and events) over a small
// model of OBS: scenes with items, inputs, transitions, studio mode and the two outputs. Tests
// script its faults: late, missing or refused answers, unknown ids, broken frames, close codes.
class FakeObsServer : public QObject
{
    Q_OBJECT
public:
    // What the server answers to one request.
    struct Reply
    {
        bool ok = true;
        Json data = Json::object();
        int code = 100;
        std::optional<QString> comment = std::nullopt;
        bool omitCode = false;
        int delayMs = 0;    // answer later
        bool drop = false;  // never answer
        QString idOverride; // answer under another request id
    };
    using Handler = std::function<Reply(const Json& requestData)>;

    struct Input
    {
        QString name;
        QString kind;
        bool hasAudio = true;
        double volumeDb = 0.0;
        double volumeMul = 1.0;
        bool muted = false;
    };

    explicit FakeObsServer(QObject* parent = nullptr);
    ~FakeObsServer() override;

    // Listens on a free loopback port (or the given one).
    bool listen(quint16 port = 0);
    quint16 port() const;
    void close();

    // --- handshake ---
    // A non-empty password makes the Hello ask for authentication; a wrong answer closes with 4009.
    void setPassword(const QString& password) { m_password = password; }
    void setHelloDelayMs(int ms) { m_helloDelayMs = ms; }
    void setSendHello(bool send) { m_sendHello = send; }
    // Refuses every Identify with 4010, as an OBS that wants a newer RPC version.
    void setRejectRpcVersion(bool reject) { m_rejectRpc = reject; }
    static constexpr const char* kSalt = "lM1GncleQOaCu9lT1yeUZhFYnqhsLLP1G5lAGo3ixaI=";
    static constexpr const char* kChallenge = "+IxH4CnCiqpX1rM9scsNynZzbOe4KhDeYcTNS3PDaeY=";

    // --- the OBS model the default handlers use ---
    // Scenes in OBS's list order (bottom-up, as GetSceneList gives them).
    QStringList scenes = {QStringLiteral("Clear"), QStringLiteral("Slides"), QStringLiteral("Band"),
                          QStringLiteral("Camera")};
    QString programScene = QStringLiteral("Camera");
    QString previewScene = QStringLiteral("Slides");
    bool studioMode = false;
    QMap<QString, Json> sceneItems; // scene name -> GetSceneItemList "sceneItems"
    QList<Input> inputs;
    QStringList transitionNames = {QStringLiteral("Cut"), QStringLiteral("Fade")};
    QString currentTransition = QStringLiteral("Fade");
    std::optional<int> transitionDurationMs = 300;
    bool streaming = false;
    bool recording = false;
    QString timecode = QStringLiteral("00:00:00.000");
    QByteArray screenshotJpeg; // made at construction: a small grey JPEG

    // Replaces the default answer to one request type.
    void setHandler(const QString& requestType, Handler handler) { m_handlers[requestType] = std::move(handler); }
    void clearHandler(const QString& requestType) { m_handlers.remove(requestType); }

    // --- sending ---
    void sendEvent(const QString& eventType, const Json& eventData = Json::object());
    void sendText(const QString& text);
    // Closes every client with a close frame.
    void closeClients(int code, const QString& reason = {});
    // Drops every client's TCP connection without a close frame.
    void abortClients();

    // --- what happened ---
    int clientCount() const;
    int connectionCount() const { return m_connections; }
    int identifiedCount() const { return m_identified; }
    const QList<Json>& identifies() const { return m_identifies; }
    // Every request's "d" in arrival order.
    const QList<Json>& requests() const { return m_requests; }
    int requestCount(const QString& requestType) const;
    QList<Json> requestsOf(const QString& requestType) const;
    void clearRecords();

signals:
    void clientConnected();
    void identified();
    void requestReceived(const QString& requestType, const Json& d);

private:
    void onNewConnection();
    void sendHello(QWebSocket* socket);
    void onText(QWebSocket* socket, const QString& text);
    void handleRequest(QWebSocket* socket, const Json& d);
    Reply defaultReply(const QString& type, const Json& data);
    void send(QWebSocket* socket, int op, const Json& d);
    void broadcastEvent(const QString& eventType, const Json& eventData);

    QWebSocketServer* m_server;
    QList<QPointer<QWebSocket>> m_clients;
    QHash<QWebSocket*, bool> m_isIdentified;
    QHash<QString, Handler> m_handlers;
    QString m_password;
    int m_helloDelayMs = 0;
    bool m_sendHello = true;
    bool m_rejectRpc = false;
    int m_connections = 0;
    int m_identified = 0;
    QList<Json> m_identifies;
    QList<Json> m_requests;
};

} // namespace orbek::test
