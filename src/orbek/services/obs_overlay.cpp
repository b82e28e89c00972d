/*
 * Feeds browser pages and a text file with the live slide, and runs timed custom overlays.
 * Settings, themes and overlays are loaded first, then the server starts if output is on;
 * onWebSocket puts a new page in the slide list or the overlay list and sends its theme and
 * present state. After that, live broadcasts go through broadcastObsSlide to the slide pages and
 * the file, and overlay changes through broadcastCustomOverlayState to the pages with that id. A
 * countdown is a chain of single shots tied to m_tickGeneration; raising that number cancels the
 * pending shot.
 */
#include "orbek/services/obs_overlay.h"

#include "common/atomic_file.h"
#include "common/clock.h"
#include "common/log_categories.h"
#include "common/prefs.h"
#include "orbek/models/stored_list.h"
#include "orbek/services/live_output.h"
#include "orbek/services/obs_overlay_server.h"
#include "orbek/services/obs_websocket_service.h"

#include <nlohmann/json.hpp>

#include <QDebug>
#include <QHash>
#include <QUrlQuery>
#include <QWebSocket>
#include <algorithm>

namespace orbek {

namespace {

const QString kEnabledKey = QStringLiteral("obs_output_enabled");
const QString kPathKey = QStringLiteral("obs_output_path");
const QString kPortKey = QStringLiteral("obs_port");
const QString kThemesKey = QStringLiteral("obs_themes");
const QString kScripturalKey = QStringLiteral("obs_theme_id_scriptural");
const QString kSongKey = QStringLiteral("obs_theme_id_song");
const QString kSlideKey = QStringLiteral("obs_theme_id_slide");
const QString kOverlaysKey = QStringLiteral("custom_overlays");
const QString kBackupSuffix = QStringLiteral("_backup");
const QString kSlidePath = QStringLiteral("/obs-ws");
const QString kOverlayPath = QStringLiteral("/obs-custom-ws");

// Compact JSON on one line. With the replace handler, bytes that are not valid UTF-8 become the
// replacement character; the default handler would throw out of a broadcast.
QByteArray dumped(const Json& value)
{
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// The "theme" message: the theme's own fields beside its type.
QByteArray themeMessageOf(const ObsTheme& theme)
{
    Json message = Json::object();
    message["type"] = "theme";
    const Json map = theme.toJson();
    for (auto it = map.begin(); it != map.end(); ++it)
        message[it.key()] = it.value();
    return dumped(message);
}

// A queued send: false when the socket is gone or no longer open.
bool send(QWebSocket* socket, const QByteArray& text)
{
    if (!socket || socket->state() != QAbstractSocket::ConnectedState)
        return false;
    // sendTextMessage returns the bytes taken, so 0 counts as a failure unless the text was empty
    // to begin with.
    return socket->sendTextMessage(QString::fromUtf8(text)) > 0 || text.isEmpty();
}

} // namespace

ObsOverlay::ObsOverlay(Prefs& prefs, LiveOutput& live, ObsWebSocketService* obs, Clock& clock, QObject* parent)
    : QObject(parent), m_prefs(prefs), m_live(live), m_obs(obs), m_clock(clock)
{
    // After the automatic scene switch, which connected to the hook first.
    connect(&m_live, &LiveOutput::obsBroadcastRequested, this, &ObsOverlay::broadcastObsSlide);
    loadObsSettings();
}

ObsOverlay::~ObsOverlay()
{
    // A shot still pending finds another generation, and the socket handlers are cut before the
    // client lists they edit are destroyed.
    ++m_tickGeneration;
    for (const OverlayClient& c : std::as_const(m_overlayClients))
        if (c.socket)
            c.socket->disconnect(this);
    for (const SlideClient& c : std::as_const(m_slideClients))
        if (c.socket)
            c.socket->disconnect(this);
}

// --- settings ---

void ObsOverlay::loadObsSettings()
{
    m_outputEnabled = m_prefs.getBool(kEnabledKey, false);
    m_outputPath = m_prefs.getString(kPathKey);
    m_port = m_prefs.getInt(kPortKey, 8686);

    // Theme by theme: an unreadable entry is skipped and the stored text kept aside; a list that
    // gives no theme at all (empty, not JSON, nothing readable) reads as missing.
    m_themes = stored_list::load<ObsTheme>(
        m_prefs, kThemesKey, kThemesKey + kBackupSuffix, QStringLiteral("[OBS Server] "),
        [](const QString& text, QStringList* problems) {
            return stored_list::decode<ObsTheme>(text, problems,
                                                 [](const Json& entry, size_t) { return ObsTheme::fromJson(entry); });
        });
    // obsThemeFor and the ids below rely on a first theme to fall back on.
    if (m_themes.isEmpty())
        m_themes = ObsTheme::defaults();

    const QString first = m_themes.first().id;
    // A type with no stored id takes the first theme's. A stored id that matches no theme is kept
    // as it is; obsThemeFor resolves it at each use.
    auto id = [&](const QString& key) -> std::optional<QString> {
        return m_prefs.contains(key) ? m_prefs.getString(key) : first;
    };
    m_themeIdScriptural = id(kScripturalKey);
    m_themeIdSong = id(kSongKey);
    m_themeIdSlide = id(kSlideKey);

    m_overlays = stored_list::load<CustomOverlay>(
        m_prefs, kOverlaysKey, kOverlaysKey + kBackupSuffix, QStringLiteral("[Custom Overlay] "),
        [](const QString& text, QStringList* problems) {
            return stored_list::decode<CustomOverlay>(
                text, problems, [](const Json& entry, size_t) { return CustomOverlay::fromJson(entry); });
        });

    // Last, because the start reads m_port, and a page that connects is sent its theme and overlay
    // state from the lists filled above.
    if (m_outputEnabled)
        startObsServer();
    emit changed();
}

// An id that is unset or names no theme falls back to the first theme, so a deleted theme never
// leaves a type without a look. The result is empty only when the theme list is.
std::optional<ObsTheme> ObsOverlay::obsThemeFor(const QString& slideType) const
{
    if (m_themes.isEmpty())
        return std::nullopt;
    const std::optional<QString>& wanted = slideType == u"scriptural" ? m_themeIdScriptural
                                           : slideType == u"song"     ? m_themeIdSong
                                                                      : m_themeIdSlide;
    if (wanted) {
        for (const ObsTheme& theme : m_themes)
            if (theme.id == *wanted)
                return theme;
    }
    return m_themes.first();
}

void ObsOverlay::setObsThemeId(const QString& slideType, const std::optional<QString>& themeId)
{
    if (slideType == u"scriptural")
        m_themeIdScriptural = themeId;
    else if (slideType == u"song")
        m_themeIdSong = themeId;
    else
        m_themeIdSlide = themeId;
    saveObsThemes();
}

void ObsOverlay::saveObsThemes()
{
    m_prefs.setString(kThemesKey, ObsTheme::encodeList(m_themes));
    if (m_themeIdScriptural)
        m_prefs.setString(kScripturalKey, *m_themeIdScriptural);
    if (m_themeIdSong)
        m_prefs.setString(kSongKey, *m_themeIdSong);
    if (m_themeIdSlide)
        m_prefs.setString(kSlideKey, *m_themeIdSlide);
    m_prefs.sync();
    // Open slide pages change their look at once, without waiting for the next slide. Overlay
    // pages are not in this broadcast: over their socket they get a theme only on connecting.
    broadcastObsTheme();
    emit changed();
}

void ObsOverlay::updateObsThemes(const QList<ObsTheme>& themes)
{
    // The chosen ids stay untouched; one whose theme is not in the new list now resolves to the
    // first theme.
    m_themes = themes;
    saveObsThemes();
}

void ObsOverlay::setObsOutputEnabled(bool enabled)
{
    // The flag records the wish, not the result: if the port cannot be opened it stays true while
    // m_serverRunning is false, and broadcastObsSlide goes on writing the text file.
    m_outputEnabled = enabled;
    emit changed();
    m_prefs.setBool(kEnabledKey, enabled);
    m_prefs.sync();
    if (enabled)
        startObsServer();
    else
        stopObsServer();
}

// --- server ---

void ObsOverlay::startObsServer()
{
    if (m_serverRunning)
        return;
    auto* server = new ObsOverlayServer(
        {kSlidePath, kOverlayPath}, [this](const OverlayRequest& request) { return handleRequest(request); }, this);
    // Filled in beforehand for the case where listen() is never reached. The range test must come
    // before the cast to quint16, which would wrap: 70000 would become port 4464.
    QString error = QStringLiteral("the port %1 is not a TCP port").arg(m_port);
    if (m_port < 1 || m_port > 65535 || !server->listen(quint16(m_port), &error)) {
        // Nothing is connected to the server yet and m_server does not point to it, so it can be
        // deleted directly.
        delete server;
        qCWarning(lcObs).noquote() << "[OBS Server] Failed to start: " + error;
        m_serverRunning = false;
        emit changed();
        return;
    }
    connect(server, &ObsOverlayServer::webSocketConnected, this, &ObsOverlay::onWebSocket);
    m_server = server;
    m_serverRunning = true;
    emit changed();
    qCInfo(lcObs).noquote() << QStringLiteral("[OBS Server] Started on http://localhost:%1/obs").arg(server->port());
}

void ObsOverlay::stopObsServer()
{
    if (!m_serverRunning)
        return;
    // The list is emptied and the handlers are disconnected before the sockets close; otherwise
    // each close would run removeSlideClient and emit changed() once per page. m_overlayClients is
    // left alone, and broadcastCustomOverlayState does not ask whether the server runs.
    const QList<SlideClient> clients = m_slideClients;
    m_slideClients.clear();
    for (const SlideClient& c : clients) {
        if (!c.socket)
            continue;
        c.socket->disconnect(this);
        c.socket->close();
        c.socket->deleteLater();
    }
    m_server->close();
    // Deleted from the event loop, so a stop called from within one of the server's own signals
    // does not destroy it under its caller. m_server is cleared now, and listeningPort() answers 0
    // from here on.
    m_server->deleteLater();
    m_server = nullptr;
    m_serverRunning = false;
    emit changed();
    qCInfo(lcObs).noquote() << "[OBS Server] Stopped";
}

quint16 ObsOverlay::listeningPort() const
{
    return m_server ? m_server->port() : 0;
}

void ObsOverlay::onWebSocket(QWebSocket* socket, const QString& path, const QUrlQuery& query)
{
    socket->setParent(this); // page sockets outlive a stopped server until they drop
    // One limit for both kinds of page together, tested before the new socket joins a list.
    if (m_slideClients.size() + m_overlayClients.size() >= maxPageSockets) {
        qCWarning(lcObs).noquote() << "[OBS Server] Too many page sockets, refusing one";
        socket->close(QWebSocketProtocol::CloseCodeTooMuchData);
        socket->deleteLater();
        return;
    }
    if (path == kSlidePath) {
        std::optional<QString> filter;
        // A missing or empty type means no filter: the page follows whatever is live. With
        // type=song it shows songs only and gets a blank slide while another type is live.
        const QString type = query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
        if (!type.isEmpty())
            filter = type;
        m_slideClients.append({socket, filter});
        emit changed();
        qCInfo(lcObs).noquote() << QStringLiteral("[OBS Server] WebSocket client connected (type=%1, %2 total)")
                                       .arg(filter.value_or(QStringLiteral("all")))
                                       .arg(m_slideClients.size());
        // An error and a disconnect may both arrive for one socket. The second finds no entry, so
        // changed() is not emitted again, and a repeated deleteLater has no further effect.
        connect(socket, &QWebSocket::disconnected, this, [this, socket] {
            removeSlideClient(socket, true);
            qCInfo(lcObs).noquote()
                << QStringLiteral("[OBS Server] WebSocket client disconnected (%1 total)").arg(m_slideClients.size());
        });
        connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this,
                [this, socket](QAbstractSocket::SocketError) { removeSlideClient(socket, true); });
        // Theme first, so the page has its look before the text arrives; broadcastObsSlide keeps
        // the same order.
        sendObsThemeToClient(socket, filter);
        sendObsSlideToClient(socket, filter);
        return;
    }
    // Any path other than the slide path ends here. A page with an unknown id is kept too: it
    // hears nothing now, but gets the state once an overlay with that id is broadcast.
    const QString id = query.queryItemValue(QStringLiteral("id"), QUrl::FullyDecoded);
    m_overlayClients.append({socket, id});
    qCInfo(lcObs).noquote() << QStringLiteral("[OBS Server] Custom overlay WS connected (id=%1)").arg(id);
    auto forget = [this, socket] {
        m_overlayClients.removeIf([socket](const OverlayClient& c) { return c.socket == socket || !c.socket; });
        socket->deleteLater();
    };
    connect(socket, &QWebSocket::disconnected, this, forget);
    connect(socket, QOverload<QAbstractSocket::SocketError>::of(&QWebSocket::error), this, forget);
    if (const CustomOverlay* overlay = findOverlay(id)) {
        const QString themeId = overlay->themeId.value_or(QString());
        const ObsTheme* theme = nullptr;
        // The overlay's own theme, or the first of the list when it names none or one that is
        // gone. The ids chosen per slide type play no part.
        for (const ObsTheme& t : m_themes)
            if (overlay->themeId && t.id == themeId) {
                theme = &t;
                break;
            }
        if (!theme && !m_themes.isEmpty())
            theme = &m_themes.first();
        if (theme)
            send(socket, themeMessageOf(*theme));
        send(socket, dumped(customOverlayState(*overlay, true)));
    }
}

// Also sweeps out entries whose socket is already null. broadcastObsSlide passes notify false, as
// it drops several sockets in a row and emits changed() once at the end.
void ObsOverlay::removeSlideClient(QWebSocket* socket, bool notify)
{
    const qsizetype before = m_slideClients.size();
    m_slideClients.removeIf([socket](const SlideClient& c) { return c.socket == socket || !c.socket; });
    if (socket)
        socket->deleteLater();
    if (notify && m_slideClients.size() != before)
        emit changed();
}

// --- slide data and broadcasts ---

QString ObsOverlay::extractSlideText() const
{
    // Without elements the plain content is the text. Otherwise the visible text elements are
    // trimmed and joined by line breaks: " One ", an empty one, a hidden one and "Two" give "One"
    // and "Two" on two lines.
    const std::vector<Json>& elements = m_live.currentElements();
    if (elements.empty())
        return m_live.currentContent();
    const bool scriptural = m_live.currentType() == u"scriptural";
    QStringList parts;
    for (const Json& e : elements) {
        if (!e.is_object())
            continue;
        // A missing field or one that is not a string reads as empty, where a direct get would
        // throw.
        auto text = [&](const char* key) {
            const auto it = e.find(key);
            return it != e.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
        };
        // The reference of a scripture slide is an element of its own and is kept out of the text.
        // In other slide types an element with this id is treated like the rest.
        if (scriptural && text("id") == u"scripture_ref")
            continue;
        const auto visible = e.find("isVisible");
        // A missing or null flag counts as visible, and so does true. Anything else hides the
        // element, even the number 1 or the string "true".
        const bool isVisible =
            visible == e.end() || visible->is_null() || (visible->is_boolean() && visible->get<bool>());
        if (text("type") != u"text" || !isVisible)
            continue;
        const QString content = text("content").trimmed();
        if (!content.isEmpty())
            parts.append(content);
    }
    return parts.join(QLatin1Char('\n'));
}

Json ObsOverlay::buildObsSlideData() const
{
    const QString text = extractSlideText();
    // The extracted text stands in for the body only when title and body are both empty. A slide
    // with a title and no body keeps its empty body, and the page can still read "text".
    const bool bothEmpty = m_live.currentTitle().isEmpty() && m_live.currentBody().isEmpty();
    Json data = Json::object();
    data["type"] = "slide";
    data["slideType"] = json::toStd(m_live.currentType());
    data["title"] = json::toStd(m_live.currentTitle());
    data["body"] = json::toStd(bothEmpty ? text : m_live.currentBody());
    data["text"] = json::toStd(text);
    return data;
}

Json ObsOverlay::blankSlide(const QString& filter)
{
    Json data = Json::object();
    data["type"] = "slide";
    // Carries the page's own type, not the live one: a song page sees an empty song slide and so
    // clears its text.
    data["slideType"] = json::toStd(filter);
    data["title"] = "";
    data["body"] = "";
    data["text"] = "";
    return data;
}

// Empty when there are no themes at all; callers take that as nothing to send.
QByteArray ObsOverlay::themeMessage(const QString& typeOrFilter) const
{
    const std::optional<ObsTheme> theme = obsThemeFor(typeOrFilter);
    if (!theme)
        return {};
    return themeMessageOf(*theme);
}

void ObsOverlay::sendObsThemeToClient(QWebSocket* socket, const std::optional<QString>& filter) const
{
    // A filtered page keeps the theme of its own type whatever is live; an unfiltered one changes
    // theme with the live type.
    const QByteArray message = themeMessage(filter.value_or(m_live.currentType()));
    if (!message.isEmpty())
        send(socket, message);
}

void ObsOverlay::sendObsSlideToClient(QWebSocket* socket, const std::optional<QString>& filter) const
{
    const Json data = buildObsSlideData();
    if (!filter || *filter == m_live.currentType())
        send(socket, dumped(data));
    else
        send(socket, dumped(blankSlide(*filter)));
}

// Serialises each distinct message once per broadcast. With scripture live, one unfiltered page
// and two song pages need two theme messages, one slide and one blank slide. While output is off
// neither the pages nor the file are touched.
void ObsOverlay::broadcastObsSlide()
{
    if (!m_outputEnabled)
        return;
    const Json data = buildObsSlideData();
    const QByteArray slide = dumped(data);
    const QString liveType = m_live.currentType();
    QHash<QString, QByteArray> themes; // one message per type or filter
    QHash<QString, QByteArray> blanks; // one blank slide per filter that is not live
    // Failed sockets are only noted here, as removing them now would change the list under the
    // loop.
    QList<QWebSocket*> dead;
    for (const SlideClient& c : std::as_const(m_slideClients)) {
        const QString key = c.filter.value_or(liveType);
        if (!themes.contains(key))
            themes.insert(key, themeMessage(key));
        bool ok = true;
        const QByteArray& theme = themes[key];
        if (!theme.isEmpty())
            ok = send(c.socket, theme);
        if (c.filter && *c.filter != liveType) {
            if (!blanks.contains(key))
                blanks.insert(key, dumped(blankSlide(key)));
            // send() stands before ok, so the slide is still tried after the theme failed to go
            // out.
            ok = send(c.socket, blanks[key]) && ok;
        } else {
            ok = send(c.socket, slide) && ok;
        }
        if (!ok)
            dead.append(c.socket);
    }
    if (!dead.isEmpty()) {
        for (QWebSocket* socket : dead)
            removeSlideClient(socket, false);
        emit changed();
    }
    // The file gets the live slide's text whatever the pages filter, and also when no page is
    // connected. An empty text is written too, so the file does not keep the previous slide.
    if (!m_outputPath.isEmpty()) {
        QString error;
        if (!AtomicFile::writeWhole(m_outputPath, QByteArray::fromStdString(data["text"].get<std::string>()), &error))
            qCWarning(lcObs).noquote() << "Error writing OBS text file: " + error;
    }
}

void ObsOverlay::broadcastObsTheme()
{
    if (!m_outputEnabled)
        return;
    // Failures are ignored here; a dead socket goes at its disconnect or at the next slide
    // broadcast.
    for (const SlideClient& c : std::as_const(m_slideClients))
        sendObsThemeToClient(c.socket, c.filter);
}

// --- custom overlays ---

const CustomOverlay* ObsOverlay::findOverlay(const QString& id) const
{
    // The pointer leads into m_overlays: do not hold it across a change of that list.
    for (const CustomOverlay& o : m_overlays)
        if (o.id == id)
            return &o;
    return nullptr;
}

const CustomOverlay* ObsOverlay::activeCustomOverlay() const
{
    return m_activeOverlayId ? findOverlay(*m_activeOverlayId) : nullptr;
}

qint64 ObsOverlay::activeForMs() const
{
    // Never negative, even if the clock reads earlier than it did at activation.
    return qMax<qint64>(0, m_clock.nowMs() - m_activatedAtMs);
}

Json ObsOverlay::customOverlayState(const CustomOverlay& overlay, bool forSocket) const
{
    const bool active = m_activeOverlayId && *m_activeOverlayId == overlay.id;
    Json state = Json::object();
    state["type"] = "custom_overlay";
    state["active"] = active;
    // For a 60 second overlay with 42 left, an active state says 42. When it is not active, a page
    // is told 0, while a caller with forSocket false gets the full 60.
    state["countdown"] = active ? qint64(m_countdown) : forSocket ? 0 : overlay.countdownSeconds;
    Json elements = Json::array();
    for (const CustomOverlayElement& e : overlay.elements)
        elements.push_back(e.toJson());
    state["elements"] = std::move(elements);
    if (forSocket) {
        state["titleText"] = json::toStd(overlay.titleText);
        state["bodyText"] = json::toStd(overlay.bodyText);
    }
    // How long it has been active, so a page opened late counts its timers from the real start.
    if (active)
        state["activeForMs"] = activeForMs();
    return state;
}

void ObsOverlay::broadcastCustomOverlayState(const QString& id)
{
    const CustomOverlay* overlay = findOverlay(id);
    // An overlay must still be in the list for its pages to hear of it, which sets the order in
    // removeCustomOverlay.
    if (!overlay)
        return;
    const QByteArray message = dumped(customOverlayState(*overlay, true));
    QList<QWebSocket*> dead;
    for (const OverlayClient& c : std::as_const(m_overlayClients))
        if (c.overlayId == id && !send(c.socket, message))
            dead.append(c.socket);
    for (QWebSocket* socket : dead) {
        m_overlayClients.removeIf([socket](const OverlayClient& c) { return c.socket == socket || !c.socket; });
        if (socket)
            socket->deleteLater();
    }
}

void ObsOverlay::saveCustomOverlays()
{
    m_prefs.setString(kOverlaysKey, stored_list::encode(m_overlays));
    m_prefs.sync();
}

void ObsOverlay::addCustomOverlay(const CustomOverlay& overlay)
{
    m_overlays.append(overlay);
    saveCustomOverlays();
    emit changed();
}

void ObsOverlay::updateCustomOverlay(const CustomOverlay& overlay)
{
    for (CustomOverlay& o : m_overlays) {
        if (o.id != overlay.id)
            continue;
        // A running countdown keeps the length copied at activation; a new countdownSeconds counts
        // from the next activation. The scene to switch to is read at the end, so a new one
        // applies at once.
        o = overlay;
        saveCustomOverlays();
        broadcastCustomOverlayState(overlay.id);
        emit changed();
        return;
    }
}

void ObsOverlay::removeCustomOverlay(const QString& id)
{
    // Stopped while still in the list: the broadcast that tells its pages it is inactive looks the
    // overlay up by id.
    if (m_activeOverlayId && *m_activeOverlayId == id)
        stopCustomOverlay();
    m_overlays.removeIf([&](const CustomOverlay& o) { return o.id == id; });
    // The overlay's theme is found by its id alone: overlay "7" owns the theme "custom_overlay_7".
    const QString themeId = QStringLiteral("custom_overlay_") + id;
    const bool hadTheme = m_themes.removeIf([&](const ObsTheme& t) { return t.id == themeId; }) > 0;
    saveCustomOverlays();
    // The theme list is stored too, so a removed overlay's theme does not come back at the next start.
    if (hadTheme)
        saveObsThemes();
    emit changed();
}

void ObsOverlay::activateCustomOverlay(const QString& id)
{
    const CustomOverlay* overlay = findOverlay(id);
    if (!overlay)
        return;
    ++m_tickGeneration; // cancels the tick of an overlay active before
    m_ticking = false;
    m_activeOverlayId = id;
    // Activating the overlay that is already active starts its countdown again from the full
    // length.
    m_countdownTotal = overlay->countdownSeconds;
    m_countdown = int(qMax<qint64>(0, overlay->countdownSeconds));
    m_activatedAtMs = m_clock.nowMs();
    emit changed();
    broadcastCustomOverlayState(id);
    // With a length of 0 or less no tick is planned: the overlay stays active until it is stopped
    // or replaced, and its scene switch does not happen.
    if (m_countdownTotal > 0) {
        m_ticking = true;
        scheduleTick();
    }
    qCInfo(lcObs).noquote()
        << QStringLiteral("[Custom Overlay] Activated \"%1\" (%2s)").arg(overlay->name).arg(overlay->countdownSeconds);
}

void ObsOverlay::scheduleTick()
{
    // The next whole second after activation, measured on the clock: late ticks do not add up.
    const qint64 elapsedSeconds = m_countdownTotal - m_countdown;
    // With a total of 10 and 8 showing, 2 seconds have passed, so the next tick is due 3000 ms
    // after activation. At 2040 ms the delay is 960; a tick that is overdue gets 0.
    const long long due = m_activatedAtMs + (elapsedSeconds + 1) * 1000;
    const int delay = int(std::clamp<long long>(due - m_clock.nowMs(), 0, 1000));
    // The shot carries the generation it was planned under. Activating, stopping or finishing
    // raises the member, and the old shot then returns without doing anything.
    const quint64 generation = m_tickGeneration;
    m_clock.singleShot(delay, this, [this, generation] {
        if (generation == m_tickGeneration)
            onCustomOverlayTick();
    });
}

void ObsOverlay::onCustomOverlayTick()
{
    const CustomOverlay* overlay = activeCustomOverlay();
    if (!overlay || !m_ticking)
        return;
    // Worked out from the clock, not by taking one off: with a total of 10, waking at 4300 ms
    // gives 6, even if 8 was the last value shown.
    const qint64 elapsedSeconds = (m_clock.nowMs() - m_activatedAtMs) / 1000;
    const int remaining = int(qMax<qint64>(0, m_countdownTotal - elapsedSeconds));
    // At 2990 ms only 2 whole seconds count, so the value is still 8 and the remaining 10 ms are
    // waited out.
    if (remaining == m_countdown) {
        scheduleTick(); // woke early
        return;
    }
    m_countdown = remaining;
    emit changed();
    broadcastCustomOverlayState(overlay->id);
    if (m_countdown >= 1) {
        scheduleTick();
        return;
    }
    // Only the ticking ends. The overlay stays active at 0 until stopCustomOverlay or another
    // activation.
    m_ticking = false;
    ++m_tickGeneration;
    // Does not depend on the automatic scenes setting. If OBS is not connected at this moment the
    // switch is skipped and not made up for later.
    if (!overlay->autoTriggerScene.isEmpty() && m_obs && m_obs->isConnected()) {
        qCInfo(lcObs).noquote()
            << QStringLiteral("[Custom Overlay] Countdown done, switching to \"%1\"").arg(overlay->autoTriggerScene);
        m_obs->switchScene(overlay->autoTriggerScene);
    }
}

void ObsOverlay::stopCustomOverlay()
{
    if (!m_activeOverlayId)
        return;
    qCInfo(lcObs).noquote() << "[Custom Overlay] Stopped";
    ++m_tickGeneration;
    m_ticking = false;
    // The id is copied because the broadcast comes after the reset; only then does the state read
    // inactive with a countdown of 0. Stopping early does not switch the scene.
    const QString id = *m_activeOverlayId;
    m_activeOverlayId.reset();
    m_countdown = 0;
    emit changed();
    broadcastCustomOverlayState(id);
}

} // namespace orbek
