/*
 * Answers obs-websocket clients from a model of OBS kept in public fields, which a test can change
 * between requests. A new socket gets a Hello and must pass Identify; after that its requests go
 * through onText and handleRequest to a test's handler or to defaultReply. Changes made by
 * defaultReply can also cause events, which go to identified clients. m_clients holds the open
 * sockets and m_isIdentified their handshake state, and a disconnect clears both. Signals and
 * timers drive it, so the owning thread must run a Qt event loop.
 */
#include "support/fake_obs_server.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>

namespace orbek::test {

namespace {

std::string str(const QString& s)
{
    return s.toStdString();
}

// Hashes password plus salt, then hashes the base64 text of that digest plus the challenge. Salt
// and challenge go in as the text the Hello carries, not base64-decoded. Both are constants, so
// one password gives the same answer on every connection.
QString expectedAuth(const QString& password)
{
    const QByteArray secret = QCryptographicHash::hash((password + QString::fromLatin1(FakeObsServer::kSalt)).toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toBase64();
    return QString::fromLatin1(
        QCryptographicHash::hash(secret + QByteArray(FakeObsServer::kChallenge), QCryptographicHash::Sha256)
            .toBase64());
}

} // namespace

FakeObsServer::FakeObsServer(QObject* parent)
    : QObject(parent),
      m_server(new QWebSocketServer(QStringLiteral("obs-websocket"), QWebSocketServer::NonSecureMode, this))
{
    connect(m_server, &QWebSocketServer::newConnection, this, &FakeObsServer::onNewConnection);
    QImage image(192, 108, QImage::Format_RGB32);
    image.fill(QColor(90, 90, 90));
    QBuffer buffer(&screenshotJpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPG", 25);
    // The three inputs differ in what they allow: "Camera feed" is listed by GetInputList but has
    // no audio, so volume and mute requests for it fail with 604, while "Music" starts muted.
    inputs = {Input{QStringLiteral("Mic"), QStringLiteral("pulse_input_capture"), true, -6.0, 0.5, false},
              Input{QStringLiteral("Camera feed"), QStringLiteral("v4l2_input"), false},
              Input{QStringLiteral("Music"), QStringLiteral("ffmpeg_source"), true, 0.0, 1.0, true}};
    // Item shapes vary: isGroup is false in one item and null in the next, and the item in "Band"
    // has just an id and a name. A client has to cope with missing and null fields.
    sceneItems[QStringLiteral("Camera")] = Json::array({{{"sceneItemId", 1},
                                                         {"sourceName", "Camera feed"},
                                                         {"sourceType", "OBS_SOURCE_TYPE_INPUT"},
                                                         {"inputKind", "v4l2_input"},
                                                         {"isGroup", false},
                                                         {"sceneItemEnabled", true},
                                                         {"sceneItemIndex", 0}},
                                                        {{"sceneItemId", 2},
                                                         {"sourceName", "Lower third"},
                                                         {"sourceType", "OBS_SOURCE_TYPE_INPUT"},
                                                         {"inputKind", "browser_source"},
                                                         {"isGroup", nullptr},
                                                         {"sceneItemEnabled", false},
                                                         {"sceneItemIndex", 1}}});
    sceneItems[QStringLiteral("Band")] = Json::array({{{"sceneItemId", 7}, {"sourceName", "Wide shot"}}});
}

FakeObsServer::~FakeObsServer()
{
    close();
}

// With port 0 the system picks the port, so port() is meaningful once this has returned true.
bool FakeObsServer::listen(quint16 port)
{
    return m_server->listen(QHostAddress::LocalHost, port);
}

quint16 FakeObsServer::port() const
{
    return m_server->serverPort();
}

void FakeObsServer::close()
{
    m_server->close();
    for (const QPointer<QWebSocket>& c : m_clients)
        if (c)
            c->abort();
}

void FakeObsServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the loop runs until
    // nextPendingConnection gives null.
    while (QWebSocket* socket = m_server->nextPendingConnection()) {
        socket->setParent(this);
        ++m_connections;
        m_clients.append(socket);
        m_isIdentified[socket] = false;
        connect(socket, &QWebSocket::textMessageReceived, this,
                [this, socket](const QString& text) { onText(socket, text); });
        // The map is keyed by raw pointer, so the entry must go before a later socket can reuse
        // the address and appear identified. The socket is in the middle of its own signal here,
        // hence deleteLater.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            m_clients.removeAll(socket);
            m_isIdentified.remove(socket);
            socket->deleteLater();
        });
        // Emitted before the Hello settings are read, so a directly connected slot can still
        // change the password, the delay or whether a Hello is sent.
        emit clientConnected();
        if (!m_sendHello)
            continue;
        // The socket is the timer's context, so a client that is deleted during the delay gets no
        // Hello.
        if (m_helloDelayMs > 0)
            QTimer::singleShot(m_helloDelayMs, socket, [this, socket] { sendHello(socket); });
        else
            sendHello(socket);
    }
}

void FakeObsServer::sendHello(QWebSocket* socket)
{
    Json d = {{"obsWebSocketVersion", "5.1.0"}, {"rpcVersion", 1}};
    if (!m_password.isEmpty())
        d["authentication"] = {{"challenge", kChallenge}, {"salt", kSalt}};
    send(socket, 0, d);
}

// Wraps d in the protocol's envelope. A null socket is ignored because a delayed answer may find
// its client gone.
void FakeObsServer::send(QWebSocket* socket, int op, const Json& d)
{
    if (socket)
        socket->sendTextMessage(QString::fromStdString(Json{{"op", op}, {"d", d}}.dump()));
}

void FakeObsServer::onText(QWebSocket* socket, const QString& text)
{
    Json message;
    try {
        message = Json::parse(text.toStdString());
    } catch (const std::exception&) {
        socket->close(QWebSocketProtocol::CloseCode(4002), QStringLiteral("Message decode error"));
        return;
    }
    // A frame without "op" counts as -1: it closes the socket with 4007 before Identify and is
    // ignored afterwards.
    const int op = message.value("op", -1);
    const Json d = message.value("d", Json::object());
    if (op == 1) {
        // Recorded before the checks, so identifies() also holds refused attempts, while
        // identifiedCount() counts those that passed.
        m_identifies.append(d);
        if (!m_password.isEmpty()) {
            const QString auth = QString::fromStdString(d.value("authentication", std::string()));
            // A missing authentication field reads as an empty string and fails too. The password
            // is checked before the RPC version, so a client wrong on both is closed with 4009,
            // not 4010.
            if (auth != expectedAuth(m_password)) {
                socket->close(QWebSocketProtocol::CloseCode(4009), QStringLiteral("Authentication failed."));
                return;
            }
        }
        if (m_rejectRpc || d.value("rpcVersion", 0) != 1) {
            socket->close(QWebSocketProtocol::CloseCode(4010), QStringLiteral("Your RPC version is not supported."));
            return;
        }
        // Set before the signal below, so a slot that calls sendEvent on identified() already
        // reaches this client.
        m_isIdentified[socket] = true;
        ++m_identified;
        send(socket, 2, Json{{"negotiatedRpcVersion", 1}});
        emit identified();
        return;
    }
    if (!m_isIdentified.value(socket)) {
        socket->close(QWebSocketProtocol::CloseCode(4007), QStringLiteral("Not identified"));
        return;
    }
    if (op == 6)
        handleRequest(socket, d);
}

void FakeObsServer::handleRequest(QWebSocket* socket, const Json& d)
{
    m_requests.append(d);
    const QString type = QString::fromStdString(d.value("requestType", std::string()));
    const Json data = d.value("requestData", Json::object());
    // The request is recorded and announced before an answer is chosen. Dropped requests are
    // therefore counted as well, and a directly connected slot can install a handler in time for
    // this very request.
    emit requestReceived(type, d);
    // A custom handler replaces the default entirely: the model stays as it is and no event
    // follows unless the handler sees to it.
    const auto custom = m_handlers.constFind(type);
    const Reply reply = custom != m_handlers.cend() ? (*custom)(data) : defaultReply(type, data);
    if (reply.drop)
        return;
    Json status = {{"result", reply.ok}};
    if (!reply.omitCode)
        status["code"] = reply.code;
    if (reply.comment)
        status["comment"] = str(*reply.comment);
    Json response = {
        {"requestType", str(type)},
        {"requestId", reply.idOverride.isEmpty() ? d.value("requestId", std::string()) : str(reply.idOverride)},
        {"requestStatus", status}};
    // Data in a failed reply is left out, even when a handler filled it in.
    if (reply.ok && !reply.data.empty())
        response["responseData"] = reply.data;
    // Held weakly because the client may disconnect during the delay. Delayed answers can be
    // overtaken: if one request waits 200 ms and the next has no delay, the second is answered
    // first, so clients must match by requestId.
    QPointer<QWebSocket> target = socket;
    if (reply.delayMs > 0)
        QTimer::singleShot(reply.delayMs, this, [this, target, response] { send(target, 7, response); });
    else
        send(socket, 7, response);
}

// Reads and changes the public model fields. Failures return before anything is changed, so a
// refused request leaves the model as it was.
FakeObsServer::Reply FakeObsServer::defaultReply(const QString& type, const Json& data)
{
    auto fail = [](int code, const char* comment) {
        return Reply{false, Json::object(), code, QString::fromLatin1(comment)};
    };
    auto ok = [](Json d = Json::object()) { return Reply{true, std::move(d)}; };
    // inputName wins over sceneName, and a request with neither gives an empty name, which fails
    // the lookups below unless a test adds an entry with an empty name.
    const QString name = QString::fromStdString(data.value("inputName", data.value("sceneName", std::string())));
    // The pointer leads into the inputs list itself, so changes through it persist; it must not be
    // kept once the list is altered.
    auto findInput = [this](const QString& n) -> Input* {
        for (Input& i : inputs)
            if (i.name == n)
                return &i;
        return nullptr;
    };

    if (type == u"GetSceneList") {
        Json list = Json::array();
        for (int i = 0; i < scenes.size(); ++i)
            list.push_back({{"sceneIndex", i}, {"sceneName", str(scenes[i])}});
        // The preview name is null outside studio mode, whatever previewScene holds. With the
        // default scenes, "Clear" has sceneIndex 0 and "Camera" 3.
        return ok({{"currentProgramSceneName", str(programScene)},
                   {"currentPreviewSceneName", studioMode ? Json(str(previewScene)) : Json(nullptr)},
                   {"scenes", list}});
    }
    if (type == u"GetSceneItemList") {
        // Existence is decided by scenes, not sceneItems: "Clear" has no items entry and gives an
        // empty list, while an unlisted name fails with 600.
        if (!scenes.contains(name))
            return fail(600, "No source was found by the name of `sceneName`.");
        return ok({{"sceneItems", sceneItems.value(name, Json::array())}});
    }
    if (type == u"GetStreamStatus")
        return ok({{"outputActive", streaming}, {"outputTimecode", str(timecode)}});
    if (type == u"GetRecordStatus")
        return ok({{"outputActive", recording}, {"outputTimecode", str(timecode)}});
    if (type == u"GetStudioModeEnabled")
        return ok({{"studioModeEnabled", studioMode}});
    if (type == u"GetSceneTransitionList") {
        Json list = Json::array();
        for (const QString& t : transitionNames)
            list.push_back({{"transitionName", str(t)}, {"transitionKind", "fade_transition"}});
        return ok({{"currentSceneTransitionName", str(currentTransition)}, {"transitions", list}});
    }
    if (type == u"GetCurrentSceneTransition") {
        Json d = {{"transitionName", str(currentTransition)}};
        // An empty optional leaves the key out, which lets a test play a transition without a
        // duration.
        if (transitionDurationMs)
            d["transitionDuration"] = *transitionDurationMs;
        return ok(d);
    }
    if (type == u"GetInputList") {
        Json list = Json::array();
        for (const Input& i : inputs)
            list.push_back({{"inputName", str(i.name)}, {"inputKind", str(i.kind)}});
        return ok({{"inputs", list}});
    }
    // These four share their checks, and existence comes first: an unknown input gives 600, a
    // known one without audio 604.
    if (type == u"GetInputVolume" || type == u"GetInputMute" || type == u"SetInputVolume" ||
        type == u"ToggleInputMute") {
        Input* input = findInput(name);
        if (!input)
            return fail(600, "No source was found by the name of `inputName`.");
        if (!input->hasAudio)
            return fail(604, "The specified input does not support audio.");
        if (type == u"GetInputVolume")
            return ok({{"inputVolumeDb", input->volumeDb}, {"inputVolumeMul", input->volumeMul}});
        if (type == u"GetInputMute")
            return ok({{"inputMuted", input->muted}});
        if (type == u"SetInputVolume") {
            // A request without inputVolumeDb keeps the current level, and the event is sent all
            // the same.
            input->volumeDb = data.value("inputVolumeDb", input->volumeDb);
            broadcastEvent(QStringLiteral("InputVolumeChanged"),
                           {{"inputName", str(name)}, {"inputVolumeDb", input->volumeDb}});
            return ok();
        }
        input->muted = !input->muted;
        broadcastEvent(QStringLiteral("InputMuteStateChanged"),
                       {{"inputName", str(name)}, {"inputMuted", input->muted}});
        return ok({{"inputMuted", input->muted}});
    }
    if (type == u"GetSourceScreenshot") {
        // Just scene names are accepted, so "Mic" fails with 600. Every scene gives the same
        // picture.
        if (!scenes.contains(QString::fromStdString(data.value("sourceName", std::string()))))
            return fail(600, "No source was found by the name of `sourceName`.");
        return ok({{"imageData", "data:image/jpg;base64," + screenshotJpeg.toBase64().toStdString()}});
    }
    if (type == u"SetCurrentProgramScene") {
        if (!scenes.contains(name))
            return fail(600, "No source was found by the name of `sceneName`.");
        programScene = name;
        broadcastEvent(QStringLiteral("CurrentProgramSceneChanged"), {{"sceneName", str(name)}});
        return ok();
    }
    if (type == u"SetCurrentPreviewScene") {
        if (!studioMode)
            return fail(506, "Studio mode is not active.");
        previewScene = name;
        broadcastEvent(QStringLiteral("CurrentPreviewSceneChanged"), {{"sceneName", str(name)}});
        return ok();
    }
    if (type == u"SetSceneItemEnabled") {
        Json& items = sceneItems[name];
        for (Json& item : items)
            if (item.value("sceneItemId", -1) == data.value("sceneItemId", -2))
                item["sceneItemEnabled"] = data.value("sceneItemEnabled", true);
        return ok();
    }
    if (type == u"SetStudioModeEnabled") {
        studioMode = data.value("studioModeEnabled", false);
        broadcastEvent(QStringLiteral("StudioModeStateChanged"), {{"studioModeEnabled", studioMode}});
        return ok();
    }
    if (type == u"TriggerStudioModeTransition") {
        if (!studioMode)
            return fail(506, "Studio mode is not active.");
        // With "Camera" live and "Slides" in preview, "Slides" goes live and "Camera" becomes the
        // preview; the event names the new live scene.
        std::swap(programScene, previewScene);
        broadcastEvent(QStringLiteral("CurrentProgramSceneChanged"), {{"sceneName", str(programScene)}});
        return ok();
    }
    if (type == u"SetCurrentSceneTransition") {
        currentTransition = QString::fromStdString(data.value("transitionName", std::string()));
        return ok();
    }
    if (type == u"SetCurrentSceneTransitionDuration") {
        transitionDurationMs = data.value("transitionDuration", 300);
        return ok();
    }
    if (type == u"ToggleRecord" || type == u"ToggleStream") {
        // A reference, so flipping it changes the model field; the event and the answer both carry
        // the new state.
        bool& flag = type == u"ToggleRecord" ? recording : streaming;
        flag = !flag;
        broadcastEvent(type == u"ToggleRecord" ? QStringLiteral("RecordStateChanged")
                                               : QStringLiteral("StreamStateChanged"),
                       {{"outputActive", flag}});
        return ok({{"outputActive", flag}});
    }
    return fail(204, "Your request type is not valid.");
}

// eventData is copied into the timer, so the event reports the values of its own request even if a
// later one changes the model first.
void FakeObsServer::broadcastEvent(const QString& eventType, const Json& eventData)
{
    // OBS sends the event after its answer to the request that caused it.
    QTimer::singleShot(0, this, [this, eventType, eventData] { sendEvent(eventType, eventData); });
}

// Sends at once, unlike broadcastEvent, and skips clients that have not passed Identify.
void FakeObsServer::sendEvent(const QString& eventType, const Json& eventData)
{
    for (const QPointer<QWebSocket>& c : m_clients)
        if (c && m_isIdentified.value(c.data()))
            send(c, 5, Json{{"eventType", str(eventType)}, {"eventIntent", 1}, {"eventData", eventData}});
}

// Sends the text unwrapped and also to clients still in the handshake, so a test can deliver
// broken JSON at any stage.
void FakeObsServer::sendText(const QString& text)
{
    for (const QPointer<QWebSocket>& c : m_clients)
        if (c)
            c->sendTextMessage(text);
}

void FakeObsServer::closeClients(int code, const QString& reason)
{
    for (const QPointer<QWebSocket>& c : m_clients)
        if (c)
            c->close(QWebSocketProtocol::CloseCode(code), reason);
}

void FakeObsServer::abortClients()
{
    for (const QPointer<QWebSocket>& c : m_clients)
        if (c)
            c->abort();
}

int FakeObsServer::clientCount() const
{
    int n = 0;
    for (const QPointer<QWebSocket>& c : m_clients)
        n += c ? 1 : 0;
    return n;
}

int FakeObsServer::requestCount(const QString& requestType) const
{
    return int(requestsOf(requestType).size());
}

// Copies the matches in arrival order, so the result stays valid after clearRecords.
QList<Json> FakeObsServer::requestsOf(const QString& requestType) const
{
    QList<Json> out;
    for (const Json& d : m_requests)
        if (QString::fromStdString(d.value("requestType", std::string())) == requestType)
            out.append(d);
    return out;
}

// The connection and identified counts are kept, so after this identifiedCount() can exceed the
// size of identifies().
void FakeObsServer::clearRecords()
{
    m_requests.clear();
    m_identifies.clear();
}

} // namespace orbek::test
