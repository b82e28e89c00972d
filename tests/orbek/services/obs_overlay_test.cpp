// The OBS overlay output headless: its settings, the loopback server's routes and guards, the slide
// and theme broadcasts to real WebSocket clients, and the custom overlay countdown.
#include "common/clock.h"
#include "common/prefs.h"
#include "core/session_store.h"
#include "orbek/services/live_output.h"
#include "orbek/services/obs_overlay.h"
#include "orbek/services/obs_overlay_server.h"
#include "orbek/services/obs_websocket_service.h"
#include "orbek/services/projector_state.h"
#include "support/fake_clock.h"
#include "support/fake_obs_server.h"
#include "support/free_port.h"
#include "support/raw_http.h"
#include "support/wait_until.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebSocket>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using namespace orbek::test;

namespace {

// A page's socket: records every message it receives.
struct PageSocket
{
    // The origin becomes the handshake's Origin header. With the default empty string QWebSocket
    // sends no such header, which is how a client that is not a browser page looks to the server.
    explicit PageSocket(const QString& origin = {}) : socket(origin)
    {
        // The lambda keeps a pointer to this object, so a PageSocket must stay where it was built.
        // Text that is not JSON makes the parse throw inside the slot.
        QObject::connect(&socket, &QWebSocket::textMessageReceived,
                         [this](const QString& text) { messages.append(Json::parse(text.toStdString())); });
    }
    // Waits for the WebSocket handshake, not just the TCP connection. A refused handshake never
    // reaches ConnectedState, so the result is false once the five seconds have run out.
    bool open(quint16 port, const QString& target)
    {
        socket.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2").arg(port).arg(target)));
        return waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000);
    }
    QStringList types() const
    {
        // Every recorded message must have a "type" string: operator[] on a const Json may not be
        // used with a key that is absent.
        QStringList out;
        for (const Json& m : messages)
            out.append(QString::fromStdString(m["type"].get<std::string>()));
        return out;
    }
    QWebSocket socket;
    QList<Json> messages;
};

class ObsOverlayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        // The port has to be in the preferences before make() runs, because the overlay takes its
        // port from there. Tests then use the same member to connect.
        port = freeLoopbackPort();
        prefs->setInt("obs_port", port);
    }

    // Builds the overlay under test on the fixture's preferences and live output. The new object
    // is constructed before the assignment destroys the previous one, so a previous server that
    // still listens must be released with overlay.reset() first. References returned by earlier
    // calls dangle afterwards.
    ObsOverlay& make(Clock& clock = Clock::system(), ObsWebSocketService* obs = nullptr)
    {
        overlay = std::make_unique<ObsOverlay>(*prefs, live, obs, clock);
        // The lambda reads the member when it is called, so a test can still change the family
        // list after make(). The second value is the folder in which RoutesAnswerAsTheyShould puts
        // its font file.
        overlay->setFontSource({[this] { return families; }, dir.filePath("fonts")});
        return *overlay;
    }

    ObsOverlay& running()
    {
        ObsOverlay& o = make();
        o.setObsOutputEnabled(true);
        // EXPECT rather than ASSERT, because a fatal assertion returns without a value and cannot
        // be used in a function that returns a reference.
        EXPECT_TRUE(o.obsServerRunning());
        return o;
    }

    // Themes with distinct ids for each slide type.
    void chooseThemesPerType(ObsOverlay& o)
    {
        QList<ObsTheme> themes = ObsTheme::defaults();
        o.updateObsThemes(themes);
        // With a different theme per type, the id in a theme message shows which slide type the
        // server picked it for.
        o.setObsThemeId("scriptural", QStringLiteral("builtin_classic"));
        o.setObsThemeId("song", QStringLiteral("builtin_clean_minimal"));
        o.setObsThemeId("slide", QStringLiteral("builtin_none"));
    }

    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    quint16 port = 0;
    LiveOutput live;
    QStringList families;
    // Declared last so that it is destroyed before the preferences, the live output and the family
    // list it was set up with.
    std::unique_ptr<ObsOverlay> overlay;
};

Json parse(const QByteArray& body)
{
    return Json::parse(body.toStdString());
}

} // namespace

// --- settings ---

TEST_F(ObsOverlayTest, FreshStoreGivesBuiltInsAndFirstThemeForEveryType)
{
    // SetUp stored a free port; without that entry the built-in default has to show.
    prefs->remove("obs_port");
    ObsOverlay& o = make();
    EXPECT_FALSE(o.obsOutputEnabled());
    EXPECT_FALSE(o.obsServerRunning());
    EXPECT_EQ(o.obsPort(), 8686);
    ASSERT_EQ(o.obsThemes().size(), 4);
    // No choice is stored for any type, so all four fall back to the first theme in the list.
    for (const char* type : {"scriptural", "song", "slide", "other"})
        EXPECT_EQ(o.obsThemeFor(type)->id, "builtin_purple_glass") << type;
}

TEST_F(ObsOverlayTest, StoredThemeListsReadEntryByEntry)
{
    ObsTheme mine(QStringLiteral("mine"), QStringLiteral("Mine"));
    const std::string good = mine.toJson().dump();
    struct Case
    {
        std::string stored;
        QStringList ids;
        bool backup;
    };
    // One bad entry costs only itself: in the first row "mine" stays and the entry with a string
    // for titleBold goes. When no entry is left the built-ins step in. A backup is made where
    // something could not be read, but not for "[]", where nothing was lost.
    const Case cases[] = {
        {"[" + good + R"(,{"titleBold":"yes"}])", {"mine"}, true},
        {"[]", {"builtin_purple_glass", "builtin_clean_minimal", "builtin_classic", "builtin_none"}, false},
        {"not json", {"builtin_purple_glass", "builtin_clean_minimal", "builtin_classic", "builtin_none"}, true},
        {R"([{"titleColor":1.5}])",
         {"builtin_purple_glass", "builtin_clean_minimal", "builtin_classic", "builtin_none"},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        // All rows share one preferences file, so a backup left by the row before would hide a
        // missing one here.
        prefs->remove("obs_themes_backup");
        prefs->setString("obs_themes", QString::fromStdString(c.stored));
        prefs->setString("obs_scene_song", "Band");
        // The middle overlay has a fractional countdown and is dropped, which leaves a and b. This
        // runs beside each theme row to show that the two lists are read independently.
        prefs->setString("custom_overlays", R"([{"id":"a"},{"countdownSeconds":1.5},{"id":"b"}])");
        ObsOverlay& o = make();
        QStringList ids;
        for (const ObsTheme& t : o.obsThemes())
            ids.append(t.id);
        EXPECT_EQ(ids, c.ids);
        EXPECT_EQ(prefs->contains("obs_themes_backup"), c.backup);
        EXPECT_EQ(prefs->getString("obs_themes").toStdString(), c.stored); // untouched until the next save
        ASSERT_EQ(o.customOverlays().size(), 2);                           // the rest still loads
        EXPECT_EQ(o.customOverlays()[1].id, "b");
        EXPECT_TRUE(prefs->contains("custom_overlays_backup"));
    }
}

TEST_F(ObsOverlayTest, ThemeChoicePerSlideType)
{
    // This id matches no theme, so the lookup falls back to the first one.
    prefs->setString("obs_theme_id_song", "gone");
    ObsOverlay& o = make();
    EXPECT_EQ(o.obsThemeFor("song")->id, "builtin_purple_glass");
    // An unknown type counts as "slide" both when storing and when looking up: "banner" is saved
    // under the slide key, and "anything" then finds the same theme.
    o.setObsThemeId("banner", QStringLiteral("builtin_classic"));
    EXPECT_EQ(o.obsThemeFor("slide")->id, "builtin_classic");
    EXPECT_EQ(o.obsThemeFor("anything")->id, "builtin_classic");
    EXPECT_EQ(prefs->getString("obs_theme_id_slide"), "builtin_classic");
    // The fallback happens at lookup and leaves the stored id as it was.
    EXPECT_EQ(prefs->getString("obs_theme_id_song"), "gone");
    EXPECT_EQ(ObsTheme::decodeList(prefs->getString("obs_themes")).size(), 4);
    // An empty list set at run time stays empty, so there is no first theme to fall back to and
    // the result has no value. An empty list read from the preferences at start gives the
    // built-ins instead.
    o.updateObsThemes({});
    EXPECT_FALSE(o.obsThemeFor("song").has_value());
}

TEST_F(ObsOverlayTest, TakenPortKeepsTheSwitchOnButNotRunning)
{
    // Holds the port so that the overlay's own listen call fails.
    QTcpServer squatter;
    ASSERT_TRUE(squatter.listen(QHostAddress::LocalHost, port));
    ObsOverlay& o = make();
    o.setObsOutputEnabled(true);
    // The switch records what the user wants and the running state what was achieved. A failed
    // start changes only the second, and the wish is still saved.
    EXPECT_TRUE(o.obsOutputEnabled());
    EXPECT_FALSE(o.obsServerRunning());
    EXPECT_TRUE(prefs->getBool("obs_output_enabled"));
    squatter.close();
    // Nothing calls setObsOutputEnabled here: the new object finds the saved switch and starts by
    // itself. The check goes through the member because the reference above belongs to the
    // destroyed object.
    make(); // the next start tries again
    EXPECT_TRUE(overlay->obsServerRunning());
}

// --- HTTP routes and guards ---

TEST_F(ObsOverlayTest, RoutesAnswerAsTheyShould)
{
    ObsOverlay& o = running();
    live.showSlide("", {}, "Body line", "John 3:16", "scriptural");
    QFile pic(dir.filePath("logo.png"));
    ASSERT_TRUE(pic.open(QIODevice::WriteOnly));
    pic.write("PNGDATA");
    pic.close();
    // This file exists but no theme mentions it, so the 404 below comes from the list of allowed
    // images and not from a missing file.
    QFile other(dir.filePath("secret.png"));
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.close();
    QList<ObsTheme> themes = ObsTheme::defaults();
    // Being named by a theme's image element is what lets /obs-bg serve the logo.
    themes[0].imageElements.append(ObsImageElement::make(pic.fileName()));
    o.updateObsThemes(themes);
    QDir().mkpath(dir.filePath("fonts"));
    QFile font(dir.filePath("fonts/My Font.otf"));
    ASSERT_TRUE(font.open(QIODevice::WriteOnly));
    font.write("OTTO");
    font.close();
    // Only the id is set, so the countdown of 300 expected below is the type's default length.
    CustomOverlay co;
    co.id = QStringLiteral("c1");
    o.addCustomOverlay(co);

    struct Case
    {
        QByteArray target;
        int status;
        QByteArray body; // contained in the body
        QByteArray type;
    };
    // The slashes are encoded too, so the whole path travels as one query value.
    const QByteArray encodedPic = QUrl::toPercentEncoding(pic.fileName());
    // The live slide is scriptural, so a song request gets a blank song slide, and the extra t
    // parameter changes nothing. A trailing slash is accepted by the two page routes but not by
    // /obs-data. The path through x/.. leads to the listed logo and is refused all the same, and a
    // font name containing a path finds nothing.
    const Case cases[] = {
        {"/obs-data", 200, R"("title":"John 3:16")", "application/json; charset=utf-8"},
        {"/obs-data?type=song&t=5", 200, R"({"type":"slide","slideType":"song","title":"","body":"","text":""})", ""},
        {"/obs-data/", 404, "Not found", ""},
        {"/obs", 200, "<!DOCTYPE html>", "text/html; charset=utf-8"},
        {"/obs/?type=song", 200, "<!DOCTYPE html>", ""},
        {"/obs-custom-data?id=c1", 200, R"("countdown":300)", ""},
        {"/obs-custom-data?id=nope", 404, R"({"error":"not found"})", ""},
        {"/obs-custom?id=nope", 404, "Custom overlay not found", ""},
        {"/obs-custom/?id=c1", 200, "<!DOCTYPE html>", ""},
        {"/obs-bg?f=" + encodedPic, 200, "PNGDATA", "image/png"},
        {"/obs-bg?f=" + QUrl::toPercentEncoding(other.fileName()), 404, "Image not found", ""},
        {"/obs-bg?f=" + QUrl::toPercentEncoding(dir.filePath("x/../logo.png")), 404, "Image not found", ""},
        {"/obs-font", 400, "Missing font name", ""},
        {"/obs-font?f=My%20Font", 200, "OTTO", "font/otf"},
        {"/obs-font?f=..%2Ffonts%2FMy%20Font", 404, "Font not found", ""},
        {"/obs-ws", 400, "WebSocket endpoint", ""},
        {"/elsewhere", 404, "Not found", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        const RawResponse r = httpGet(port, c.target);
        EXPECT_EQ(r.status, c.status);
        EXPECT_TRUE(r.body.contains(c.body)) << r.body.left(200).toStdString();
        if (!c.type.isEmpty())
            EXPECT_EQ(r.header("content-type"), c.type);
        // Without this header a browser does not let a script from another origin read the reply.
        EXPECT_TRUE(r.header("access-control-allow-origin").isEmpty());
    }
    // The font was served a moment ago, but its file is now gone. That is reported as a server
    // error, unlike the 404 for a name that was never known.
    QDir(dir.filePath("fonts")).removeRecursively();
    EXPECT_EQ(httpGet(port, "/obs-font?f=My%20Font").status, 500);
}

TEST_F(ObsOverlayTest, ForeignRequestsAreRefused)
{
    running();
    const QByteArray p = QByteArray::number(port);
    struct Case
    {
        const char* what;
        QByteArray request;
        int status;
    };
    // The Host header is checked although every connection arrives on loopback, because any host
    // name can be made to resolve to 127.0.0.1. A second Host header spoils a request whose first
    // one is right. The POST and OPTIONS rows carry the correct host, so their 405 is due to the
    // method alone.
    const Case cases[] = {
        {"POST", "POST /obs-data HTTP/1.1\r\nHost: 127.0.0.1:" + p + "\r\nContent-Length: 2\r\n\r\n{}", 405},
        {"OPTIONS", "OPTIONS /obs HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n", 405},
        {"foreign host", "GET /obs-data HTTP/1.1\r\nHost: evil.example:" + p + "\r\n\r\n", 403},
        {"rebound host", "GET /obs-data HTTP/1.1\r\nHost: attacker.test\r\n\r\n", 403},
        {"no host", "GET /obs-data HTTP/1.1\r\n\r\n", 403},
        {"two hosts", "GET /obs-data HTTP/1.1\r\nHost: localhost:" + p + "\r\nHost: evil\r\n\r\n", 403},
        {"oversized head",
         "GET /obs-data HTTP/1.1\r\nHost: localhost:" + p + "\r\nX-Pad: " + QByteArray(20000, 'a') + "\r\n\r\n", 431},
        {"garbage", "HELLO\r\n\r\n", 400},
        {"body on GET", "GET /obs-data HTTP/1.1\r\nHost: localhost:" + p + "\r\nContent-Length: 3\r\n\r\nabc", 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Sent as raw bytes, since a normal HTTP client would not produce several of these
        // requests.
        const RawResponse r = rawHttp(port, c.request);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.header("connection"), "close");
    }
    // HEAD is accepted like GET and gets the same status, but no body may follow the headers.
    const RawResponse head = rawHttp(port, "HEAD /obs-data HTTP/1.1\r\nHost: localhost:" + p + "\r\n\r\n");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
}

TEST_F(ObsOverlayTest, HeadersThatNeverEndAreCutOff)
{
    running();
    QTcpSocket slow;
    slow.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(waitUntil([&] { return slow.state() == QAbstractSocket::ConnectedState; }));
    // The blank line that ends the headers is never sent, so the server cannot start on the
    // request and has to give up by its timer. The wait below adds five seconds to that limit for
    // a slow machine.
    slow.write("GET /obs-data HTTP/1.1\r\nHost: localhost\r\n"); // and nothing more
    ASSERT_TRUE(waitUntil([&] { return slow.state() == QAbstractSocket::UnconnectedState; },
                          ObsOverlayServer::headerTimeoutMs + 5000));
}

TEST_F(ObsOverlayTest, WebSocketOriginMustBeOwnOrAbsent)
{
    ObsOverlay& o = running();
    PageSocket own(QStringLiteral("http://localhost:%1").arg(port));
    EXPECT_TRUE(own.open(port, "/obs-ws"));
    PageSocket none;
    EXPECT_TRUE(none.open(port, "/obs-ws"));
    PageSocket foreign(QStringLiteral("https://evil.example"));
    EXPECT_FALSE(foreign.open(port, "/obs-ws"));
    // The refused page was never registered as a client.
    EXPECT_EQ(o.obsClientCount(), 2);
}

// --- slide broadcasts ---

TEST_F(ObsOverlayTest, EachPageGetsItsThemeThenItsSlide)
{
    ObsOverlay& o = running();
    chooseThemesPerType(o);
    live.showSlide("", {}, "For God so loved", "John 3:16", "scriptural");
    // The first page has no type filter and follows whatever is live. The second asks for songs
    // only.
    PageSocket all, song;
    ASSERT_TRUE(all.open(port, "/obs-ws"));
    ASSERT_TRUE(song.open(port, "/obs-ws?type=song"));
    // A new page gets two messages without asking: its theme, then the current slide.
    ASSERT_TRUE(waitUntil([&] { return all.messages.size() == 2 && song.messages.size() == 2; }));
    EXPECT_EQ(all.messages[0]["id"], "builtin_classic");
    EXPECT_EQ(all.messages[1]["body"], "For God so loved");
    // The live slide is scriptural, so the song page gets its own theme with a blank slide.
    EXPECT_EQ(song.messages[0]["id"], "builtin_clean_minimal");
    EXPECT_EQ(song.messages[1], ObsOverlay::blankSlide("song"));
    all.messages.clear();
    song.messages.clear();

    // Only the content is filled in, so the body falls back to it and both fields carry the same
    // line. The unfiltered page also changes theme, because the slide type changed.
    live.showSlide("Amazing grace", {}, "", "", "song");
    ASSERT_TRUE(waitUntil([&] { return all.messages.size() == 2 && song.messages.size() == 2; }));
    EXPECT_EQ(all.types(), (QStringList{"theme", "slide"}));
    EXPECT_EQ(all.messages[0]["id"], "builtin_clean_minimal");
    EXPECT_EQ(song.messages[1]["text"], "Amazing grace");
    EXPECT_EQ(song.messages[1]["body"], "Amazing grace");

    live.clearSlide();
    // The list was not cleared after the song, so the theme and blank slide sent now are entries 2
    // and 3. A cleared output counts as type "slide", which is why its theme is builtin_none.
    ASSERT_TRUE(waitUntil([&] { return all.messages.size() == 4; }));
    EXPECT_EQ(all.messages[3],
              (Json{{"type", "slide"}, {"slideType", "slide"}, {"title", ""}, {"body", ""}, {"text", ""}}));
    EXPECT_EQ(all.messages[2]["id"], "builtin_none");
}

TEST_F(ObsOverlayTest, TextComesFromVisibleTextElements)
{
    ObsOverlay& o = make();
    // Each element tests one rule: text is trimmed ("  For God  "), while images, hidden elements
    // and blank text are left out. What remains is joined with a line break. The content argument
    // is not used when there are elements.
    const std::vector<Json> elements = {
        Json{{"id", "scripture_ref"}, {"type", "text"}, {"content", "John 3:16"}},
        Json{{"id", "a"}, {"type", "text"}, {"content", "  For God  "}},
        Json{{"id", "b"}, {"type", "image"}, {"content", "no"}},
        Json{{"id", "c"}, {"type", "text"}, {"content", "hidden"}, {"isVisible", false}},
        Json{{"id", "d"}, {"type", "text"}, {"content", "   "}},
        Json{{"id", "e"}, {"type", "text"}, {"content", "so loved"}},
    };
    live.showSlide("ignored", elements, "", "", "scriptural");
    EXPECT_EQ(o.extractSlideText(), "For God\nso loved");
    EXPECT_EQ(o.buildObsSlideData()["body"], "For God\nso loved");
    // The reference is left out only for scripture, where the slide data has a title for it; in a
    // song the same element is ordinary text.
    live.showSlide("ignored", elements, "", "", "song");
    EXPECT_EQ(o.extractSlideText(), "John 3:16\nFor God\nso loved");
    // Without elements the given body wins, and "text" still carries the content.
    live.showSlide("plain content", {}, "B", "T", "slide");
    EXPECT_EQ(o.buildObsSlideData()["body"], "B");
    EXPECT_EQ(o.buildObsSlideData()["text"], "plain content");
}

TEST_F(ObsOverlayTest, DeadSocketIsDroppedWithOneNotification)
{
    ObsOverlay& o = running();
    // Held by pointer so that these two pages can be destroyed in the middle of the test while c
    // lives on.
    auto a = std::make_unique<PageSocket>(), b = std::make_unique<PageSocket>();
    PageSocket c;
    ASSERT_TRUE(a->open(port, "/obs-ws"));
    ASSERT_TRUE(b->open(port, "/obs-ws"));
    ASSERT_TRUE(c.open(port, "/obs-ws"));
    // Waits for c's opening theme and slide as well, so that they cannot be mistaken for the
    // broadcast below.
    ASSERT_TRUE(waitUntil([&] { return o.obsClientCount() == 3 && c.messages.size() == 2; }));
    // abort() drops the connection without a WebSocket close frame, as a crashed browser source
    // would.
    a->socket.abort();
    b->socket.abort();
    a.reset();
    b.reset();
    // The spy starts before the event loop runs again, so it sees the server notice the lost
    // pages.
    QSignalSpy changed(&o, &ObsOverlay::changed);
    live.showSlide("x", {}, "", "", "slide");
    // The surviving page must still get its theme and slide: two messages from opening plus two
    // now.
    ASSERT_TRUE(waitUntil([&] { return o.obsClientCount() == 1 && c.messages.size() == 4; }));
    // The loss has to be reported, but two dead pages may not cause more than two signals.
    EXPECT_GE(changed.count(), 1);
    EXPECT_LE(changed.count(), 2);
}

TEST_F(ObsOverlayTest, TextFileIsWrittenWholeOnlyWhileOutputIsOn)
{
    const QString path = dir.filePath("live.txt");
    // The path is stored before make(), so the overlay has it from the start.
    prefs->setString("obs_output_path", path);
    ObsOverlay& o = make();
    live.showSlide("first", {}, "", "", "slide");
    EXPECT_FALSE(QFile::exists(path));
    o.setObsOutputEnabled(true);
    live.showSlide("Line one\nLine two", {}, "", "", "song");
    // Read without waiting: the file has to be complete by the time showSlide returns.
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "Line one\nLine two");
    f.close();
    // Clearing the slide empties the file instead of deleting it, so a program that reads it still
    // finds it.
    live.clearSlide();
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "");
    // The pattern also matches names that continue after live.txt, so a leftover written beside
    // the target would raise the count.
    EXPECT_EQ(QDir(dir.path()).entryList({"live.txt*"}, QDir::Files).size(), 1); // no temporary left
}

TEST_F(ObsOverlayTest, StoppingClosesSlidePagesButKeepsOverlayPages)
{
    ObsOverlay& o = running();
    CustomOverlay co;
    co.id = QStringLiteral("c1");
    o.addCustomOverlay(co);
    PageSocket slide, custom;
    ASSERT_TRUE(slide.open(port, "/obs-ws"));
    ASSERT_TRUE(custom.open(port, "/obs-custom-ws?id=c1"));
    // The overlay page's two messages are its theme and the inactive state.
    ASSERT_TRUE(waitUntil([&] { return custom.messages.size() == 2 && slide.messages.size() == 2; }));
    o.setObsOutputEnabled(false);
    EXPECT_FALSE(o.obsServerRunning());
    ASSERT_TRUE(waitUntil([&] { return slide.socket.state() == QAbstractSocket::UnconnectedState; }));
    // A status of 0 means that no HTTP reply came back: new connections are no longer taken.
    EXPECT_EQ(httpGet(port, "/obs-data").status, 0);
    custom.messages.clear();
    // The overlay page's socket outlives the stopped server, so an activation still reaches it.
    o.activateCustomOverlay("c1");
    ASSERT_TRUE(waitUntil([&] { return custom.messages.size() == 1; }));
    EXPECT_EQ(custom.messages[0]["active"], true);
    o.stopCustomOverlay();
}

// --- custom overlays ---

class CustomOverlayRuntimeTest : public ObsOverlayTest
{
protected:
    // Builds an overlay with a single countdown element. The scene is the one OBS is asked to
    // switch to when the count reaches zero.
    CustomOverlay overlayWith(const QString& id, qint64 seconds, const QString& scene = {})
    {
        CustomOverlay co;
        co.id = id;
        co.name = id;
        co.countdownSeconds = seconds;
        co.autoTriggerScene = scene;
        CustomOverlayElement e;
        e.id = QStringLiteral("countdown_1");
        e.type = QStringLiteral("countdown");
        co.elements.append(e);
        return co;
    }
    // Time moves only through advance(), so a test decides exactly when a tick is due.
    FakeClock clock;
};

TEST_F(CustomOverlayRuntimeTest, CountdownTicksAgainstTheClockAndSwitchesOnce)
{
    FakeObsServer obsServer;
    ASSERT_TRUE(obsServer.listen());
    prefs->setString("obs_ws_host", "127.0.0.1");
    prefs->setInt("obs_ws_port", obsServer.port());
    InMemorySessionStore keychain;
    // The OBS connection runs on the system clock because it talks to a real socket; only the
    // countdown uses the fake one.
    ObsWebSocketService obs(*prefs, keychain, Clock::system());
    obs.connect();
    // The scene name shows that the opening exchange with OBS is over. Clearing the records after
    // it leaves only requests caused by the countdown.
    ASSERT_TRUE(waitUntil([&] { return obs.isConnected() && obs.currentScene() == "Camera"; }));
    obsServer.clearRecords();

    ObsOverlay& o = make(clock, &obs);
    o.setObsOutputEnabled(true);
    o.addCustomOverlay(overlayWith("c5", 5, "Band"));
    PageSocket page;
    ASSERT_TRUE(page.open(port, "/obs-custom-ws?id=c5"));
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() == 2; })); // the first theme, the inactive state
    page.messages.clear();

    o.activateCustomOverlay("c5");
    // Activation sends 5 at once and each second sends one more value, so five steps give six
    // messages, from 5 down to 0.
    for (int i = 0; i < 5; ++i)
        clock.advance(1000);
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() == 6; }));
    QList<int> counts;
    for (const Json& m : page.messages)
        counts.append(m["countdown"].get<int>());
    EXPECT_EQ(counts, (QList<int>{5, 4, 3, 2, 1, 0}));
    // Reaching zero does not deactivate the overlay; the page stays on screen at 0.
    EXPECT_TRUE(page.messages.back()["active"].get<bool>());
    ASSERT_TRUE(waitUntil([&] { return obsServer.requestCount("SetCurrentProgramScene") == 1; }));
    // Five more seconds must not ask for the scene again. The short real wait gives a stray
    // request time to arrive before the count is checked.
    clock.advance(5000);
    QTest::qWait(100);
    EXPECT_EQ(obsServer.requestCount("SetCurrentProgramScene"), 1);
    EXPECT_EQ(o.activeOverlayId(), "c5");
    // The timer is gone although the overlay is still active.
    EXPECT_FALSE(o.hasOverlayTimer());
}

TEST_F(CustomOverlayRuntimeTest, LateTicksDoNotDrift)
{
    ObsOverlay& o = make(clock);
    o.addCustomOverlay(overlayWith("c", 60));
    o.activateCustomOverlay("c");
    // The count is the length minus the whole seconds since activation, not the number of ticks.
    // After 250 ms no full second has passed, so 60 stays.
    clock.advance(250);
    EXPECT_EQ(o.overlayCountdown(), 60);
    // Now 10,250 ms have passed: 10 whole seconds, so 50. Counting ticks would have given a higher
    // number.
    clock.advance(10'000); // the loop was busy for ten seconds
    EXPECT_EQ(o.overlayCountdown(), 50);
    // This brings the total to exactly 11,000 ms, and 60 - 11 = 49.
    clock.advance(750);
    EXPECT_EQ(o.overlayCountdown(), 49);
    // A page opened now is built with the remaining time and how long the overlay has run.
    const Json state = o.customOverlayState(o.customOverlays()[0], false);
    EXPECT_EQ(state["countdown"], 49);
    EXPECT_EQ(state["activeForMs"], 11'000);
}

TEST_F(CustomOverlayRuntimeTest, ZeroLengthSwitchingAndStopping)
{
    ObsOverlay& o = running();
    // A zero-length overlay starts already finished: it becomes active, sends one message with 0
    // and needs no timer.
    o.addCustomOverlay(overlayWith("zero", 0));
    o.addCustomOverlay(overlayWith("a", 300));
    o.addCustomOverlay(overlayWith("b", 300));
    PageSocket zero, a;
    ASSERT_TRUE(zero.open(port, "/obs-custom-ws?id=zero"));
    ASSERT_TRUE(a.open(port, "/obs-custom-ws?id=a"));
    ASSERT_TRUE(waitUntil([&] { return zero.messages.size() == 2 && a.messages.size() == 2; })); // theme, state
    zero.messages.clear();
    a.messages.clear();

    o.activateCustomOverlay("zero");
    EXPECT_FALSE(o.hasOverlayTimer());
    ASSERT_TRUE(waitUntil([&] { return zero.messages.size() == 1; }));
    EXPECT_EQ(zero.messages[0]["countdown"], 0);
    EXPECT_EQ(zero.messages[0]["active"], true);

    o.activateCustomOverlay("a");
    o.activateCustomOverlay("b"); // a stops where it was, without a message
    // Waits for a message that must not come. The one message a has is from its own activation.
    QTest::qWait(100);
    EXPECT_EQ(a.messages.size(), 1);
    // The page was not told, but the data route already reports that a is no longer active.
    EXPECT_EQ(parse(httpGet(port, "/obs-custom-data?id=a").body)["active"], false);

    o.activateCustomOverlay("a");
    o.stopCustomOverlay();
    // The earlier activation, the second activation and the stop make three messages.
    ASSERT_TRUE(waitUntil([&] { return a.messages.size() == 3; }));
    EXPECT_EQ(a.messages[2]["active"], false);
    // The stop message carries 0, while the data route below gives an idle overlay's full length
    // of 300.
    EXPECT_EQ(a.messages[2]["countdown"], 0);
    EXPECT_EQ(parse(httpGet(port, "/obs-custom-data?id=a").body)["countdown"], 300);
    EXPECT_FALSE(o.activeOverlayId().has_value());
}

TEST_F(CustomOverlayRuntimeTest, UnknownIdStaysConnectedAndSilent)
{
    ObsOverlay& o = running();
    PageSocket ghost;
    // An overlay socket with an unknown id is accepted and counted, but gets neither theme nor
    // state.
    ASSERT_TRUE(ghost.open(port, "/obs-custom-ws?id=later"));
    QTest::qWait(100);
    EXPECT_TRUE(ghost.messages.isEmpty());
    EXPECT_EQ(o.overlayClientCount(), 1);
    o.activateCustomOverlay("later"); // no such overlay: nothing
    // Updating an overlay that does not exist must not create it.
    o.updateCustomOverlay(overlayWith("later", 10));
    EXPECT_TRUE(o.customOverlays().isEmpty());
    o.addCustomOverlay(overlayWith("later", 10));
    // The page connected before the overlay existed and is now reached through its id, without
    // reconnecting.
    o.activateCustomOverlay("later");
    ASSERT_TRUE(waitUntil([&] { return ghost.messages.size() == 1; }));
    o.stopCustomOverlay();
}

TEST_F(CustomOverlayRuntimeTest, EditingActiveOverlayKeepsItsCount)
{
    ObsOverlay& o = make(clock);
    o.addCustomOverlay(overlayWith("c", 30));
    o.activateCustomOverlay("c");
    clock.advance(3000);
    // A copy, so the change takes effect only through updateCustomOverlay.
    CustomOverlay edited = o.customOverlays()[0];
    edited.elements[0].text = QStringLiteral("Starting soon");
    o.updateCustomOverlay(edited);
    // 30 - 3 = 27: the edit keeps the original start time, and the next second gives 26 rather
    // than starting again from 30.
    EXPECT_EQ(o.overlayCountdown(), 27);
    clock.advance(1000);
    EXPECT_EQ(o.overlayCountdown(), 26);
    // The edit must already be in the preferences, not just in memory.
    EXPECT_EQ(
        CustomOverlay::fromJson(Json::parse(prefs->getString("custom_overlays").toStdString())[0]).elements[0].text,
        "Starting soon");
}

TEST_F(CustomOverlayRuntimeTest, RemovingStopsAndDropsItsThemeForGood)
{
    ObsOverlay& o = running();
    QList<ObsTheme> themes = ObsTheme::defaults();
    // A fifth theme that belongs to the overlay, linked through its themeId below.
    themes.append(ObsTheme(QStringLiteral("custom_overlay_c"), QStringLiteral("For c")));
    o.updateObsThemes(themes);
    CustomOverlay co = overlayWith("c", 30);
    co.themeId = QStringLiteral("custom_overlay_c");
    o.addCustomOverlay(co);
    PageSocket page;
    ASSERT_TRUE(page.open(port, "/obs-custom-ws?id=c"));
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() == 2; }));
    EXPECT_EQ(page.messages[0]["id"], "custom_overlay_c");
    o.activateCustomOverlay("c");
    o.removeCustomOverlay("c");
    // The opening theme and state, the activation, and the inactive state sent by the removal.
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() == 4; }));
    EXPECT_EQ(page.messages[3]["active"], false);
    EXPECT_TRUE(o.customOverlays().isEmpty());
    // The overlay's own theme went with it, which leaves the four defaults.
    EXPECT_EQ(o.obsThemes().size(), 4);

    // The old object is destroyed first, which frees its port. The new one reads everything from
    // the preferences, so the checks below prove that the removal was saved.
    overlay.reset();
    ObsOverlay& again = make();
    EXPECT_TRUE(again.customOverlays().isEmpty());
    EXPECT_EQ(again.obsThemes().size(), 4);
}

TEST_F(ObsOverlayTest, ProjectorStateCarriesTheOverlayOutput)
{
    // Uses the fixture's preferences, and so its port, but not the fixture's overlay, which is
    // never made here. The slides therefore go through ProjectorState itself.
    ProjectorState state(*prefs);
    QSignalSpy changed(&state, &ProjectorState::changed);
    state.setObsOutputEnabled(true);
    ASSERT_TRUE(state.obsServerRunning());
    EXPECT_GE(changed.count(), 1);
    PageSocket page;
    ASSERT_TRUE(page.open(port, "/obs-ws?type=song"));
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() == 2; }));
    state.showSlide("Verse one", {}, "", "", "song");
    // Two messages from opening the page, then the theme and slide for the new verse.
    ASSERT_TRUE(waitUntil([&] { return page.messages.size() == 4; }));
    EXPECT_EQ(page.messages[3]["text"], "Verse one");
    EXPECT_EQ(state.obsThemeFor("song")->id, "builtin_purple_glass");
    state.setObsOutputEnabled(false);
}
