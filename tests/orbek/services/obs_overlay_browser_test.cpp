// The overlay pages in a real browser: headless Chromium loads them from the running overlay server
// and the tests read what the pages draw. Screenshots of a lower third and a countdown page are kept
// in test-output/ of the build folder.
#include "common/clock.h"
#include "common/prefs.h"
#include "orbek/services/live_output.h"
#include "orbek/services/obs_overlay.h"
#include "support/free_port.h"
#include "support/headless_chromium.h"
#include "support/wait_until.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using namespace orbek;
using namespace orbek::test;

namespace {

// One browser process serves the whole suite, while a test gets its own preferences, port, live
// output and overlay server, so nothing but the browser is shared. The usual path is to change
// themes or the live slide in the program, open a page by URL, wait for a JavaScript condition and
// then read computed styles from it. The overlay is declared last and so is destroyed before the
// preferences and live output it was given.
class ObsOverlayBrowserTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // A missing Chromium is no failure here; SetUp skips the tests one by one. A Chromium that
        // is installed but doesn't start is one: the pointer goes back to null and SetUp's
        // assertion stops the tests.
        if (HeadlessChromium::executable().isEmpty())
            return;
        browser = new HeadlessChromium;
        QString error;
        if (!browser->start(&error)) {
            ADD_FAILURE() << error.toStdString();
            delete browser;
            browser = nullptr;
        }
    }
    static void TearDownTestSuite()
    {
        // Deleting a null pointer does nothing, so this also fits a run in which no browser was
        // started.
        delete browser;
        browser = nullptr;
    }

    void SetUp() override
    {
        if (HeadlessChromium::executable().isEmpty())
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it)";
        ASSERT_NE(browser, nullptr);
        ASSERT_TRUE(dir.isValid());
        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        port = freeLoopbackPort();
        // The port has to be in the preferences before the output is enabled below, because
        // enabling is what starts the server.
        prefs->setInt("obs_port", port);
        overlay = std::make_unique<ObsOverlay>(*prefs, live, nullptr, Clock::system());
        overlay->setObsOutputEnabled(true);
        ASSERT_TRUE(overlay->obsServerRunning());
    }

    // The target is filled in last on purpose: it may hold percent escapes such as %27, which a
    // later arg() call would take for a place marker.
    QString url(const QString& target) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(target); }

    QString open(const QString& target)
    {
        // An empty session means the page could not be opened. It is reported here with the
        // browser's own message, but the caller still gets the empty string, since the function
        // returns a value and can't assert.
        const QString session = browser->openPage(url(target));
        EXPECT_FALSE(session.isEmpty()) << browser->lastError().toStdString();
        return session;
    }

    Json eval(const QString& session, const QString& expression) { return browser->evaluate(session, expression); }

    // The time limit is in real milliseconds. The result is false when the condition has not come
    // true by then, so callers wrap it in ASSERT_TRUE.
    bool waitFor(const QString& session, const QString& expression, int ms = 10000)
    {
        return browser->waitFor(session, expression, ms);
    }

    void keepScreenshot(const QString& session, const QString& name)
    {
        // A dark backdrop so the transparent page is visible in the picture.
        browser->call(session, "Emulation.setDefaultBackgroundColorOverride",
                      {{"color", {{"r", 30}, {"g", 60}, {"b", 40}, {"a", 1}}}});
        const QByteArray png = browser->screenshot(session);
        EXPECT_TRUE(png.startsWith("\x89PNG"));
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/test-output");
        QDir().mkpath(folder);
        QFile file(folder + QLatin1Char('/') + name);
        // A file that can't be opened is passed over; the picture is for people to look at and
        // doesn't decide the test.
        if (file.open(QIODevice::WriteOnly))
            file.write(png);
    }

    static HeadlessChromium* browser;
    QTemporaryDir dir;
    std::unique_ptr<Prefs> prefs;
    quint16 port = 0;
    LiveOutput live;
    std::unique_ptr<ObsOverlay> overlay;
};

// A static data member that isn't inline needs this one definition outside the class.
HeadlessChromium* ObsOverlayBrowserTest::browser = nullptr;

// innerText gives the text as drawn, with line breaks as \n. Tests paste this expression into
// larger conditions.
const char* const kBodyText = "document.querySelector('#body .inner').innerText";

} // namespace

TEST_F(ObsOverlayBrowserTest, SlidePageFollowsTheLiveSlideInItsTheme)
{
    QList<ObsTheme> themes = ObsTheme::defaults();
    // The color is alpha, red, green, blue: 0x80 is 128 of 255, which the browser reports as 0.5.
    themes[1].body.color = 0x80FF0000; // half-transparent red keeps its alpha
    themes[1].body.fontSize = 44;
    overlay->updateObsThemes(themes);
    // Ties the edited theme to slides of type "song"; the slide below has that type, so 44 px and
    // the red show that the choice by type works.
    overlay->setObsThemeId("song", QStringLiteral("builtin_clean_minimal"));

    // The page is opened before there is a slide, so the text has to reach it as an update while
    // it is open.
    const QString page = open("/obs");
    live.showSlide("", {}, "Amazing grace\nhow sweet the sound", "Amazing Grace", "song");
    // The doubled backslash leaves \n for JavaScript, so the comparison is with a real line break.
    ASSERT_TRUE(waitFor(page, QStringLiteral("%1 === 'Amazing grace\\nhow sweet the sound'").arg(kBodyText)));
    // The values are gathered in one evaluation, so they belong to the same moment of the page.
    // The tests below do the same.
    const Json style = eval(page, R"((() => {
        const body = document.getElementById('body'), inner = body.querySelector('.inner');
        const title = document.getElementById('title');
        return { size: getComputedStyle(inner).fontSize, color: getComputedStyle(body).color,
                 left: getComputedStyle(body).left, top: getComputedStyle(body).top,
                 title: title.innerText, titleColor: getComputedStyle(title).color,
                 weight: getComputedStyle(body).fontWeight };
    })())");
    EXPECT_EQ(style["size"], "44px");
    EXPECT_EQ(style["color"], "rgba(255, 0, 0, 0.5)");
    EXPECT_EQ(style["left"], "77px");
    EXPECT_EQ(style["top"], "842px");
    EXPECT_EQ(style["title"], "Amazing Grace");
    EXPECT_EQ(style["titleColor"], "rgb(130, 177, 255)");
    EXPECT_EQ(style["weight"], "400"); // Clean Minimal's body is not bold
    QTest::qWait(600);                 // the boxes' transition
    keepScreenshot(page, QStringLiteral("overlay_lower_third.png"));

    live.clearSlide();
    // The check is on the opacity of the box and not on its text, because clearing hides the box
    // by fading it out.
    ASSERT_TRUE(waitFor(page, "getComputedStyle(document.getElementById('body')).opacity === '0'"));
}

TEST_F(ObsOverlayBrowserTest, ZeroValuesStayZero)
{
    QList<ObsTheme> themes = ObsTheme::defaults();
    // Zero counts as false in JavaScript, so a default chosen by truth value would replace these
    // settings. px = 0 has to come out as "0px" and not as the page's default position.
    themes[0].title.px = 0;
    themes[0].title.py = 0;
    themes[0].title.borderRadius = 0;
    themes[0].title.shadowOffsetX = 0;
    themes[0].body.opacity = 0;
    // Without animation the styles are final as soon as the text is there, so they can be read
    // without waiting for a transition.
    themes[0].animationType = QStringLiteral("none");
    overlay->updateObsThemes(themes);
    // Here the slide is live before the page opens, so the page has to pick up the current slide
    // when it loads.
    live.showSlide("", {}, "Body", "Title", "slide");
    const QString page = open("/obs");
    ASSERT_TRUE(waitFor(page, "document.getElementById('title').innerText === 'Title'"));
    const Json style = eval(page, R"((() => {
        const t = getComputedStyle(document.getElementById('title'));
        return { left: t.left, top: t.top, radius: t.borderTopLeftRadius, shadow: t.textShadow,
                 bodyOpacity: getComputedStyle(document.getElementById('body')).opacity };
    })())");
    EXPECT_EQ(style["left"], "0px");
    EXPECT_EQ(style["top"], "0px");
    EXPECT_EQ(style["radius"], "0px");
    // The browser writes a shadow as color, x, y and blur. Only x was set to 0, so 0px is followed
    // by the theme's unchanged 2px and 8px.
    EXPECT_TRUE(QString::fromStdString(style["shadow"].get<std::string>()).contains(" 0px 2px 8px")) << style["shadow"];
    EXPECT_EQ(style["bodyOpacity"], "0");
}

TEST_F(ObsOverlayBrowserTest, EmptyTextsTakeTheFallback)
{
    // An empty text is no value: the box keeps the page's own background, font and band shape.
    QList<ObsTheme> themes = ObsTheme::defaults();
    themes[0].title.background = QString();
    themes[0].title.fontFamily = QString();
    themes[0].title.textAlign = QString();
    themes[0].body.fillTextBgEnabled = true;
    // The bands are switched on but their shape is left empty. The two lines "One" and "Two" must
    // then give two full-width bands.
    themes[0].body.fillTextBgMode = QString();
    themes[0].animationType = QStringLiteral("none");
    overlay->updateObsThemes(themes);
    live.showSlide("", {}, "One\nTwo", "Title", "slide");
    const QString page = open("/obs");
    ASSERT_TRUE(waitFor(page, "document.getElementById('title').innerText === 'Title'"));
    const Json style = eval(page, R"((() => {
        const t = getComputedStyle(document.getElementById('title'));
        return { background: t.backgroundColor, font: t.fontFamily, align: t.textAlign,
                 bands: document.querySelectorAll('#body .line-full').length };
    })())");
    EXPECT_EQ(style["background"], "rgba(160, 32, 240, 0.95)");
    EXPECT_EQ(style["font"], "\"Segoe UI\", sans-serif");
    EXPECT_EQ(style["align"], "left");
    EXPECT_EQ(style["bands"], 2); // the default band shape, one full-width band per line

    // The same on the custom overlay page: an empty font, fit or alignment is the page's default.
    CustomOverlay custom;
    custom.id = QStringLiteral("custom_empty");
    CustomOverlayElement element;
    element.text = QStringLiteral("Hello");
    element.fontFamily = QString();
    element.textAlign = QString();
    custom.elements.append(element);
    overlay->addCustomOverlay(custom);
    const QString customPage = open("/obs-custom?id=custom_empty");
    // The elements are built by script after loading, so the styles can't be read until the text
    // node exists.
    ASSERT_TRUE(waitFor(customPage, "document.querySelector('.el .text') !== null"));
    const Json text = eval(customPage, R"((() => {
        const t = getComputedStyle(document.querySelector('.el .text'));
        return { font: t.fontFamily, align: t.textAlign };
    })())");
    EXPECT_EQ(text["font"], "\"Segoe UI\", sans-serif");
    // The default alignment differs between the two pages: left for the slide title above,
    // centered here.
    EXPECT_EQ(text["align"], "center");
}

TEST_F(ObsOverlayBrowserTest, HostileValuesStayText)
{
    // The string holds what would end a quoted CSS value, a style block and a script, and U+2028,
    // which older JavaScript takes for a line end inside a string literal. If a piece of it were
    // parsed as markup, it would set window.__pwned.
    const QString hostile =
        QStringLiteral("'</style><script>window.__pwned=1</script>\u2028<img src=x onerror=window.__pwned=2>");
    QList<ObsTheme> themes = ObsTheme::defaults();
    // The same string goes in by several routes: two style values, the theme name, both slide
    // texts and, below, the query of the URL.
    themes[0].title.background = hostile;
    themes[0].title.fontFamily = hostile;
    themes[0].name = hostile;
    overlay->updateObsThemes(themes);
    live.showSlide("", {}, hostile, hostile, "slide");
    // Percent encoding works on the UTF-8 bytes, so U+2028 travels as %E2%80%A8 and the server
    // gets the full string back as the filter.
    const QString page = open("/obs?type=" + QString::fromLatin1(QUrl::toPercentEncoding(hostile)));
    // With a filter that no slide has, the page shows nothing; without one it shows the text.
    const QString plain = open("/obs");
    ASSERT_TRUE(waitFor(plain, QStringLiteral("document.getElementById('title').innerText.startsWith(\"'</style>\")")));
    // The full string must come back unchanged: escaping may not drop or alter a character that
    // the viewer sees.
    EXPECT_EQ(eval(plain, "document.getElementById('title').innerText"), hostile.toStdString());
    for (const QString& session : {page, plain}) {
        EXPECT_EQ(eval(session, "typeof window.__pwned"), "undefined");
        // Two scripts are the page's own; a third would have come out of the text.
        EXPECT_EQ(eval(session, "document.scripts.length"), 2);
        EXPECT_EQ(eval(session, "document.querySelectorAll('img').length"), 0);
    }
    EXPECT_EQ(eval(page, "document.getElementById('title').innerText"), "");
}

TEST_F(ObsOverlayBrowserTest, FilteredPageShowsOnlyItsType)
{
    live.showSlide("", {}, "In the beginning", "Genesis 1:1", "scriptural");
    const QString page = open("/obs?type=song");
    // That something doesn't appear can't be waited for, so the page gets 700 ms in which a wrong
    // slide would have shown.
    QTest::qWait(700);
    EXPECT_EQ(eval(page, kBodyText), "");
    // The matching slide proves that the page was connected all along and that the empty text
    // above came from the filter.
    live.showSlide("", {}, "Sing", "Song", "song");
    ASSERT_TRUE(waitFor(page, QStringLiteral("%1 === 'Sing'").arg(kBodyText)));
}

TEST_F(ObsOverlayBrowserTest, PageReconnectsAfterTheServerRestarts)
{
    const QString page = open("/obs");
    live.showSlide("", {}, "Before", "", "slide");
    ASSERT_TRUE(waitFor(page, QStringLiteral("%1 === 'Before'").arg(kBodyText)));
    overlay->setObsOutputEnabled(false);
    // Leaves the page time to notice the closed connection before the slide changes.
    QTest::qWait(1500);
    // Nobody is connected at this moment, so the page can learn of this slide only from the
    // server's state after the restart.
    live.showSlide("", {}, "While stopped", "", "slide");
    // The port preference is unchanged, so the server comes back under the address the open page
    // keeps trying.
    overlay->setObsOutputEnabled(true);
    ASSERT_TRUE(overlay->obsServerRunning());
    ASSERT_TRUE(waitFor(page, QStringLiteral("%1 === 'While stopped'").arg(kBodyText)));
    // Once the socket is back, a slide arrives without waiting for a poll.
    ASSERT_TRUE(waitUntil([&] { return overlay->obsClientCount() == 1; }, 8000));
    live.showSlide("", {}, "After", "", "slide");
    ASSERT_TRUE(waitFor(page, QStringLiteral("%1 === 'After'").arg(kBodyText), 3000));
}

TEST_F(ObsOverlayBrowserTest, CountdownPageOpenedMidCountdownShowsTheRightTime)
{
    CustomOverlay co;
    co.id = QStringLiteral("custom_overlay_1");
    // 3725 s are 62 min 5 s. The display doesn't turn 60 minutes into an hour, hence 62:05.
    co.countdownSeconds = 3725;
    CustomOverlayElement countdown;
    countdown.id = QStringLiteral("countdown_1");
    countdown.type = QStringLiteral("countdown");
    countdown.px = 660;
    countdown.py = 420;
    countdown.sw = 600;
    countdown.sh = 200;
    countdown.fontSize = 120;
    // The other two elements start as copies and change what differs. Their rows don't overlap:
    // text from 300 to 400, countdown from 420 to 620, timer from 700.
    CustomOverlayElement timer = countdown;
    timer.id = QStringLiteral("timer_1");
    timer.type = QStringLiteral("timer");
    timer.py = 700;
    timer.fontSize = 60;
    timer.background = QStringLiteral("rgba(0,0,0,0)");
    CustomOverlayElement text = countdown;
    text.id = QStringLiteral("text_1");
    text.type = QStringLiteral("text");
    text.text = QStringLiteral("Service starts in");
    text.py = 300;
    text.sh = 100;
    text.fontSize = 48;
    text.background = QStringLiteral("transparent");
    co.elements = {text, countdown, timer};
    overlay->addCustomOverlay(co);

    // Opened before the activation: it shows the full time now and must follow the countdown later
    // without being loaded again.
    const QString idle = open("/obs-custom?id=custom_overlay_1");
    const QString clock = "document.querySelector('[data-type=countdown] .text').innerText";
    ASSERT_TRUE(waitFor(idle, clock + " === '62:05'"));

    overlay->activateCustomOverlay(co.id);
    QTest::qWait(2300);
    const QString late = open("/obs-custom?id=custom_overlay_1");
    // The page shows what the program counts, whatever second the page was opened in.
    auto shown = [&](int seconds) {
        return clock + QStringLiteral(" === '%1:%2'")
                           .arg(seconds / 60, 2, 10, QLatin1Char('0'))
                           .arg(seconds % 60, 2, 10, QLatin1Char('0'));
    };
    // The program's value is read anew on each try. If a second passes between the two readings,
    // the next try compares again.
    ASSERT_TRUE(waitUntil([&] { return eval(late, shown(overlay->overlayCountdown())) == Json(true); }, 3000));
    // At least 2.3 s have passed, so two whole seconds are gone: 3725 - 2 = 3723.
    EXPECT_LE(overlay->overlayCountdown(), 3723);
    // The count-up timer starts from the activation, not from when this page saw it.
    const QString timerText = QString::fromStdString(
        eval(late, "document.querySelector('[data-type=timer] .text').innerText").get<std::string>());
    // 2.3 s plus the time to open the page and the waits above; the range leaves room for a slow
    // machine. A timer counting from the page's opening would be behind.
    EXPECT_TRUE(timerText == u"00:02" || timerText == u"00:03" || timerText == u"00:04") << timerText.toStdString();
    ASSERT_TRUE(waitUntil([&] { return eval(idle, shown(overlay->overlayCountdown())) == Json(true); }, 3000));
    keepScreenshot(late, QStringLiteral("overlay_countdown.png"));

    overlay->stopCustomOverlay();
    // Inactive: the poll answers with the full time again.
    ASSERT_TRUE(waitFor(late, clock + " === '62:05'", 3000));
    EXPECT_EQ(eval(late, "document.querySelector('[data-type=timer] .text').innerText"), "00:00");
}

TEST_F(ObsOverlayBrowserTest, LongTextShrinksAndLineBandsShareOneWidth)
{
    QList<ObsTheme> themes = ObsTheme::defaults();
    ObsTheme& t = themes[0];
    // Twice 40 words at 60 px don't fit a box 180 high, so the page has to reduce the size.
    t.body.fontSize = 60;
    t.body.sh = 180;
    t.title.fillTextBgEnabled = true;
    // In this mode the bands share the width of the longest line, so the one behind "A" must be as
    // wide as the one behind the second line.
    t.title.fillTextBgMode = QStringLiteral("maxLineWidth");
    t.title.sh = 200;
    // There is no such file, and none is needed: the checks concern the element's styles and not
    // its pixels.
    ObsImageElement logo = ObsImageElement::make(QStringLiteral("/nowhere/logo.png"));
    logo.opacity = 0.5;
    t.imageElements.append(logo);
    // The image goes into the list of images and also into the drawing order, by its id.
    t.elementOrder.append(logo.id);
    overlay->updateObsThemes(themes);
    QString longBody;
    for (int i = 0; i < 40; ++i)
        longBody += QStringLiteral("word%1 ").arg(i);
    const QString page = open("/obs");
    // With no slide live the image is hidden; once a slide shows, it takes the theme's 0.5, as
    // checked below.
    EXPECT_EQ(eval(page, "getComputedStyle(document.querySelector('.img')).opacity"), "0");
    live.showSlide("", {}, longBody + "\n" + longBody, "A\nMuch longer second line", "slide");
    ASSERT_TRUE(waitFor(page, "document.querySelector('#body .inner').innerText.startsWith('word0')"));
    const Json fit = eval(page, R"((() => {
        const body = document.getElementById('body'), inner = body.querySelector('.inner');
        const pieces = [...document.querySelectorAll('#title .line-max > span')].map((p) => p.offsetWidth);
        return { size: parseFloat(getComputedStyle(inner).fontSize), fits: inner.scrollHeight <= body.clientHeight - 36,
                 pieces, image: document.querySelector('.img').style.opacity, z: document.querySelector('.img').style.zIndex };
    })())");
    EXPECT_LT(fit["size"].get<double>(), 60);
    EXPECT_GE(fit["size"].get<double>(), 12);
    // Shrinking stops at 12 px, so at that size the text is allowed to overflow; at a larger size
    // it has to fit.
    EXPECT_TRUE(fit["fits"].get<bool>() || fit["size"].get<double>() == 12);
    ASSERT_EQ(fit["pieces"].size(), 2u);
    EXPECT_EQ(fit["pieces"][0], fit["pieces"][1]);
    EXPECT_EQ(fit["image"], "0.5");
    EXPECT_EQ(fit["z"], "12");
}

TEST_F(ObsOverlayBrowserTest, AnimationFollowsTheTheme)
{
    QList<ObsTheme> themes = ObsTheme::defaults();
    themes[0].animationType = QStringLiteral("fade");
    overlay->updateObsThemes(themes);
    // No slide is live, so the checks that follow look at the hidden box: its resting position is
    // what tells the two animations apart.
    const QString page = open("/obs");
    const QString box = "document.getElementById('body')";
    EXPECT_EQ(eval(page, box + ".className"), "box body-box fade");
    ASSERT_TRUE(waitFor(page, "getComputedStyle(" + box + ").transform === 'none'", 3000)); // hidden in place
    // The theme changes while the page is open, so the page has to take the new animation without
    // being loaded again.
    themes[0].animationType = QStringLiteral("slide");
    overlay->updateObsThemes(themes);
    ASSERT_TRUE(waitFor(page, box + ".className === 'box body-box'"));
    ASSERT_TRUE(
        waitFor(page, "getComputedStyle(" + box + ").transform === 'matrix(1, 0, 0, 1, 0, 40)'", 3000)); // 40 px lower
    live.showSlide("", {}, "Rises", "", "slide");
    // Showing the slide takes the 40 px offset away, so the box moves up into place.
    ASSERT_TRUE(waitFor(page, "getComputedStyle(" + box + ").transform === 'none'", 3000));
}

TEST_F(ObsOverlayBrowserTest, TextIsFittedAgainOnceItsWebFontArrives)
{
    // A condensed face served as a custom font: the largest size that fits differs from the one in
    // the fallback face, and the page must end on the size that fits the face it draws with.
    const QString face = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSansCondensed-Bold.ttf");
    if (!QFile::exists(face))
        GTEST_SKIP() << "no condensed system face to serve";
    QTemporaryDir fonts;
    ASSERT_TRUE(QFile::copy(face, fonts.filePath("NarrowFace.ttf")));
    // The source is a function that lists the font names and the folder with the files. The copied
    // file is named after the font the theme asks for.
    overlay->setFontSource({[] { return QStringList{QStringLiteral("NarrowFace")}; }, fonts.path()});
    QList<ObsTheme> themes = ObsTheme::defaults();
    themes[0].body.fontFamily = QStringLiteral("NarrowFace");
    themes[0].body.fontSize = 80;
    overlay->updateObsThemes(themes);
    QString longBody;
    for (int i = 0; i < 60; ++i)
        longBody += QStringLiteral("wording%1 ").arg(i);
    // The slide is live before the page opens, so the text can be fitted while the web font is
    // still loading.
    live.showSlide("", {}, longBody, "", "slide");
    const QString page = open("/obs");
    // check() asks whether the face can be used at that size, and the status says that no font is
    // loading any more. The pause below leaves the page time to fit the text again.
    ASSERT_TRUE(waitFor(page, "document.fonts.check(\"80px 'NarrowFace'\") && document.fonts.status === 'loaded'"));
    QTest::qWait(200);
    // The size shown is the largest that fits: one pixel more would overflow the box.
    const Json fit = eval(page, R"((() => {
        const body = document.getElementById('body'), inner = body.querySelector('.inner');
        const available = body.clientHeight - 36;
        const size = parseFloat(getComputedStyle(inner).fontSize);
        const fits = inner.scrollHeight <= available;
        inner.style.setProperty('font-size', (size + 1) + 'px');
        const larger = inner.scrollHeight <= available;
        inner.style.setProperty('font-size', size + 'px');
        return { size, fits, larger };
    })())");
    // At 80 nothing would have been reduced, and the check for the largest fitting size would say
    // nothing about the fitting.
    EXPECT_LT(fit["size"].get<double>(), 80);
    EXPECT_TRUE(fit["fits"].get<bool>());
    EXPECT_FALSE(fit["larger"].get<bool>()) << "size " << fit["size"];
}
