// The "Tunora" bottom tab under the offscreen platform: what it shows for a song and for other
// items, and that its buttons, chips, cards and keys drive the companion tab.
#include "orbek/widgets/companion/tunora_tab.h"

#include "common/prefs.h"
#include "orbek/render/gaussian_blur.h"
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/companion_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/companion/companion_panels.h"
#include "orbek/widgets/companion/roulette_list.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "support/free_port.h"
#include "support/loopback_http_server.h"

#include <QBuffer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

// Holds a session with a lineup of one song and one note, on a real projector and server. Tests
// create the TunoraTab themselves, because some of them change the library songs, the open item or
// the slides before the tab reads them. The session is declared last and so is destroyed before
// the services its environment points to.
class TunoraTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeynoteItem grace(QStringLiteral("grace"), QStringLiteral("Amazing Grace"), QStringLiteral("song-1"));
        grace.type = "song";
        grace.serviceKey = "G";
        // The sheet and the slides below merge into five chord rows: 0 Intro, 1 and 2 the two
        // Verse 1 slides, 3 Chorus, 4 Tag. Intro has no slide, so a row's index is one more than
        // the index of its slide card.
        grace.rawContent = "[Intro]\nG D\n[Verse 1]\nG\nAmazing grace\n[Chorus]\nC\nMy chains";
        // The last slide covers two edge cases at once: its text is empty and its section, Tag,
        // does not occur in the sheet.
        grace.slides = {SlideData("s0", "Amazing grace", "Verse 1", 0xFF3366CC),
                        SlideData("s1", "That saved", "Verse 1", 0xFF3366CC),
                        SlideData("s2", "My chains", "Chorus", 0xFFCC3366), SlideData("s3", "", "Tag")};
        KeynoteItem note(QStringLiteral("note"), QStringLiteral("Welcome"));
        note.slides = {SlideData("n0", "Welcome", "")};
        session.init();
        // The folders must be filled before openItem, which looks the song up by its id.
        session.folders() = {KeynoteFolder("f", "Lineup", {grace, note})};
        session.openItem("grace");
    }

    CompanionController& companion() { return session.controller<CompanionController>(); }

    // Returns a list so that a test can also prove that no such child exists.
    template <typename T> QList<T*> named(QWidget& root, const char* name)
    {
        return root.findChildren<T*>(QString::fromLatin1(name));
    }
    // ASSERT needs a function that returns void, so a missing child is recorded as a failure under
    // its name and the caller receives null.
    template <typename T> T* one(QWidget& root, const char* name)
    {
        T* found = root.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Gives queued updates time to run. It is far shorter than the 200 and 250 ms animations, so
    // tests that read final pixels wait longer or poll.
    static void settle() { QTest::qWait(30); }

    // Clicks an entry of a painted list where it is on screen.
    static void clickEntry(RouletteList* list, int index)
    {
        ASSERT_NE(list, nullptr);
        // Entries are not widgets of their own, so the click goes to the viewport at the centre of
        // the entry's box. A point outside the viewport would not hit the entry, hence the check
        // before the click.
        const QRect box = list->entryRect(index);
        ASSERT_TRUE(list->viewport()->rect().contains(box.center())) << "entry " << index << " is off screen";
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    }
    static QStringList chipTexts(TunoraTab& tab)
    {
        QStringList texts;
        // The list is checked for null on every pass, so a tab without a section list gives an
        // empty result. lines.value(0) likewise yields a default line for an entry without lines.
        for (int i = 0; tab.sectionList() && i < tab.sectionList()->count(); ++i)
            texts << tab.sectionList()->entry(i).lines.value(0).text;
        return texts;
    }

    // Members are initialised in this order and build on one another: the prefs file lies in the
    // directory, the projector takes the prefs and the server takes the port.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    ProjectorState projector{prefs};
    quint16 port = test::freeLoopbackPort();
    // The advertised address is fixed so that the URL label reads the same on every machine; the
    // test device still connects over 127.0.0.1.
    TunoraServer tunora{{.port = port, .localAddress = [] { return QStringLiteral("192.168.0.9"); }}};
    // The lineupSources callback below copies this list whenever it is called, so a test assigns
    // it before it creates the tab.
    QList<models::Song> songs;
    PresentationSession session{PresentationSource{}, PresentationSession::Environment{.projector = &projector,
                                                                                       .lineupSources =
                                                                                           [this] {
                                                                                               LineupBuilder::Sources s;
                                                                                               s.cloudSongs = songs;
                                                                                               return s;
                                                                                           },
                                                                                       .tunora = &tunora}};
};

} // namespace

TEST_F(TunoraTabTest, SongViewShowsCardRowsAndCards)
{
    models::Song song;
    song.id = "song-1";
    song.title = "Amazing Grace";
    song.artist = "John Newton";
    // The library song has key D but the lineup item has serviceKey G. The badge is expected to
    // show G, so the service key wins, while the tempo comes from the library song.
    song.key = "D";
    song.bpm = 90;
    songs = {song};
    TunoraTab tab(session);
    tab.resize(1100, 500);
    tab.show();
    settle();

    EXPECT_EQ(one<QLabel>(tab, "tunoraSongTitle")->text(), "Amazing Grace");
    EXPECT_EQ(one<QLabel>(tab, "tunoraKeyBadge")->text(), "G");
    EXPECT_EQ(one<QLabel>(tab, "tunoraBpmBadge")->text(), "90");
    // Rows: Intro (instrumental), Verse 1, Verse 1, Chorus, Tag (leftover).
    EXPECT_EQ(tab.chordRoulette()->count(), 5);
    // One fewer than the chord rows, because the instrumental Intro has no slide card.
    EXPECT_EQ(tab.slideRoulette()->count(), 4);
    // The two Verse 1 rows share one chip, so five rows give four chips.
    EXPECT_EQ(chipTexts(tab), (QStringList{"\U0001F3B8 Intro", "Verse 1", "Chorus", "Tag"}));
    // The empty slide reads "(blank)" on its card.
    EXPECT_EQ(tab.slideRoulette()->entry(3).texts(), (QStringList{"Tag", "(blank)"}));
    // Setting this variable to a file path saves a picture of the tab; the checks do not depend on
    // it.
    if (qEnvironmentVariableIsSet("TUNORA_SHOT"))
        tab.grab().save(qEnvironmentVariable("TUNORA_SHOT"));

    // Transposition: the badge shows the manual part only.
    QTest::mouseClick(one<QPushButton>(tab, "tunoraTransposeDown"), Qt::LeftButton);
    settle();
    EXPECT_EQ(companion().manualTranspose(), -1);
    EXPECT_EQ(one<QLabel>(tab, "tunoraKeyBadge")->text(), "G (-1)");
    EXPECT_EQ(one<QLabel>(tab, "tunoraTransposeValue")->text(), "-1");
    // Two clicks up from -1 pass through 0 to +1, and the badge writes the plus sign.
    QTest::mouseClick(one<QPushButton>(tab, "tunoraTransposeUp"), Qt::LeftButton);
    QTest::mouseClick(one<QPushButton>(tab, "tunoraTransposeUp"), Qt::LeftButton);
    settle();
    EXPECT_EQ(one<QLabel>(tab, "tunoraKeyBadge")->text(), "G (+1)");
}

TEST_F(TunoraTabTest, OtherItemsSelectASong)
{
    session.openItem("note");
    TunoraTab tab(session);
    tab.show();
    settle();
    EXPECT_EQ(one<QLabel>(tab, "tunoraEmptyText")->text(), "Select a song");
    // The search also finds hidden children, so an empty list means that the song view does not
    // exist rather than being out of sight.
    EXPECT_TRUE(named<QWidget>(tab, "tunoraSongView").isEmpty());

    session.openItem("grace");
    settle();
    EXPECT_TRUE(named<QLabel>(tab, "tunoraEmptyText").isEmpty());
    EXPECT_EQ(named<QWidget>(tab, "tunoraSongView").size(), 1);
}

TEST_F(TunoraTabTest, ServerRowFollowsTheServer)
{
    TunoraTab tab(session);
    tab.show();
    settle();
    QPushButton* button = one<QPushButton>(tab, "tunoraServerButton");
    EXPECT_TRUE(button->text().endsWith("Start Server"));
    // The label exists even while the server is off, and is merely hidden.
    EXPECT_FALSE(one<QLabel>(tab, "tunoraServerDevices")->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_TRUE(tunora.isRunning());
    // The button is looked up again, so the test does not depend on the row keeping the same
    // widget once the server starts.
    button = one<QPushButton>(tab, "tunoraServerButton");
    EXPECT_TRUE(button->text().endsWith("Server ON"));
    EXPECT_EQ(one<QLabel>(tab, "tunoraServerUrl")->text(), QStringLiteral("ws://192.168.0.9:%1").arg(port));
    EXPECT_EQ(one<QLabel>(tab, "tunoraServerDevices")->text(), "0 devices connected");

    QWebSocket device;
    device.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tunora.clientCount() == 1; }, 10000));
    // The server has counted the device by now; this gives the label time to follow.
    settle();
    EXPECT_EQ(one<QLabel>(tab, "tunoraServerDevices")->text(), "1 device connected");
    tunora.stop();
    settle();

    // A start that fails says why.
    QTcpServer taken;
    // Holds the port that the stopped server has just released, so that the next start cannot bind
    // to it. The reason then appears in the label that otherwise counts devices.
    ASSERT_TRUE(taken.listen(QHostAddress::AnyIPv4, port));
    QTest::mouseClick(one<QPushButton>(tab, "tunoraServerButton"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(tunora.isRunning());
    EXPECT_TRUE(one<QPushButton>(tab, "tunoraServerButton")->text().endsWith("Start Server"));
    EXPECT_TRUE(one<QLabel>(tab, "tunoraServerDevices")->text().startsWith("Could not start: "));
}

TEST_F(TunoraTabTest, APressOnAControlGivesTheTabTheKeys)
{
    QWidget window;
    auto* other = new QLineEdit(&window);
    auto* tab = new TunoraTab(session, &window);
    tab->setGeometry(0, 30, 1100, 500);
    window.resize(1100, 540);
    window.show();
    settle();
    other->setFocus();
    // The line edit must really have the focus first; otherwise the last check could pass without
    // the click having moved it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 2000));
    QTest::mouseClick(tab->findChild<QPushButton*>("tunoraTransposeUp"), Qt::LeftButton);
    settle();
    // The focus lands on the tab itself and not on the pressed button, which is what lets the tab
    // receive the navigation keys.
    EXPECT_TRUE(tab->hasFocus());
}

TEST_F(TunoraTabTest, TapsAndKeysChooseRows)
{
    TunoraTab tab(session);
    tab.resize(1100, 500);
    tab.show();
    settle();

    // A chip: the first Chorus row, its slide live.
    ASSERT_EQ(chipTexts(tab).indexOf("Chorus"), 2);
    // Chip 2 is Chorus. Both verse slides have rows of their own, so its row is 3, and its card is
    // 2 because Intro has none. The checks below use these three indexes.
    clickEntry(tab.sectionList(), 2);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 3);
    EXPECT_EQ(session.liveSlideId(), "s2");
    EXPECT_TRUE(tab.chordRoulette()->entry(3).current);
    EXPECT_TRUE(tab.slideRoulette()->entry(2).current);
    EXPECT_TRUE(tab.sectionList()->entry(2).current);

    // A slide card.
    clickEntry(tab.slideRoulette(), 1);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 2);
    EXPECT_EQ(session.liveSlideId(), "s1");

    // Keys reach the tab while it has the focus.
    tab.setFocus();
    QTest::keyClick(&tab, Qt::Key_Up);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 1);
    // The digit chooses a section: 1 is the first, Intro, at row 0.
    QTest::keyClick(&tab, Qt::Key_1);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 0);
    // The instrumental row is current: no card is.
    for (int i = 0; i < tab.slideRoulette()->count(); ++i)
        EXPECT_FALSE(tab.slideRoulette()->entry(i).current);
    QTest::keyClick(&tab, Qt::Key_End);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 4);

    // The navigation buttons.
    QTest::mouseClick(one<QPushButton>(tab, "tunoraPreviousRow"), Qt::LeftButton);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 3);
    // The button steps through the lineup items, so it reaches the note even though that is not a
    // song.
    QTest::mouseClick(one<QPushButton>(tab, "tunoraNextSong"), Qt::LeftButton);
    settle();
    EXPECT_EQ(session.currentItemId(), "note");
    EXPECT_EQ(one<QLabel>(tab, "tunoraEmptyText")->text(), "Select a song");
}

TEST_F(TunoraTabTest, ChordsToggleAndMetronome)
{
    TunoraTab tab(session);
    tab.resize(1100, 500);
    tab.show();
    settle();
    // Asks the tab for the list on each call, so a list replaced by the toggle is not read through
    // an old pointer.
    auto chordRowText = [&](int row) { return tab.chordRoulette()->entry(row).texts(); };
    EXPECT_EQ(chordRowText(1), (QStringList{"Verse 1", "G", "Amazing grace"}));
    EXPECT_EQ(chordRowText(0), (QStringList{"\U0001F3B8", "Intro", "G D"}));
    QTest::mouseClick(one<QPushButton>(tab, "tunoraChordsToggle"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(companion().chordsEnabled());
    EXPECT_EQ(chordRowText(1), (QStringList{"Verse 1", "Amazing grace"}));
    EXPECT_EQ(chordRowText(0), (QStringList{"\U0001F3B8", "Intro", "G D"})); // instrumental rows keep theirs

    // The light's middle as it reaches the screen; it changes colour over 80 ms.
    auto lightColour = [&] {
        QWidget* light = one<QWidget>(tab, "tunoraBeatLight");
        return QColor(light->grab().toImage().pixel(light->width() / 2, light->height() / 2));
    };
    EXPECT_EQ(lightColour(), QColor(0x33, 0x33, 0x33));
    QTest::mouseClick(one<QPushButton>(tab, "tunoraMetronome"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(companion().metronomeRunning());
    // The property changes at once while the colour fades, so the property is checked directly and
    // the colour is polled.
    EXPECT_TRUE(one<QWidget>(tab, "tunoraBeatLight")->property("lit").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lightColour() == QColor(0x4F, 0xC3, 0xF7); }, 2000));
    QTest::mouseClick(one<QPushButton>(tab, "tunoraMetronome"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(companion().metronomeRunning());
    EXPECT_FALSE(one<QWidget>(tab, "tunoraBeatLight")->property("lit").toBool());
    EXPECT_TRUE(QTest::qWaitFor([&] { return lightColour() == QColor(0x33, 0x33, 0x33); }, 2000));
}

TEST_F(TunoraTabTest, RoulettesScrollToTheChosenEntries)
{
    // The slides are added to the session's own item, before the tab exists, so that its first
    // build already has all 20.
    KeynoteItem& grace = *session.currentItem();
    for (int i = 0; i < 16; ++i)
        grace.slides.emplace_back(QStringLiteral("x%1").arg(i), QStringLiteral("line %1").arg(i), "Tag");
    TunoraTab tab(session);
    tab.resize(1100, 400);
    tab.show();
    settle();
    // Every change builds the lists anew: look them up each time.
    auto slides = [&] { return tab.slideRoulette()->verticalScrollBar(); };
    ASSERT_GT(slides()->maximum(), 0);
    // Dividing by the last index instead of the count puts the first card at 0 and the last at the
    // maximum. With a maximum of 1900, card 10 would scroll to 1000.
    companion().tapSlideCard(10); // 10 of 20 slides: 10/19 of the way
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return slides()->value() == int(std::lround(10.0 / 19 * slides()->maximum())) && slides()->value() > 0; },
        3000));
    // The chord row of that slide stands in the middle of its list.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            RouletteList* chords = tab.chordRoulette();
            const int middle = chords->entryRect(companion().rouletteIndex()).center().y();
            // Both values are in viewport coordinates, so the scroll offset is already included;
            // two pixels are allowed for rounding.
            return std::abs(middle - chords->viewport()->height() / 2) <= 2;
        },
        3000));
}

TEST_F(TunoraTabTest, RegisteredAsTheBottomTab)
{
    registerCompanionPanels(PresentationPanels::instance());
    // Built without a parent, so the pointer here owns the widget.
    std::unique_ptr<QWidget> built(
        PresentationPanels::instance().build(PresentationPanels::Slot::tunora, session, nullptr));
    EXPECT_NE(dynamic_cast<TunoraTab*>(built.get()), nullptr);
    companion().setRouletteIndex(2);
    // The key goes through the panel registry straight to the session. The built tab is never
    // shown or focused, so the shortcut does not depend on either.
    EXPECT_TRUE(PresentationPanels::instance().companionKey(session, Qt::Key_Down));
    EXPECT_EQ(companion().rouletteIndex(), 3);
}

TEST_F(TunoraTabTest, OnlyTheEntriesOnScreenArePainted)
{
    KeynoteItem& grace = *session.currentItem();
    for (int i = 0; i < 60; ++i)
        grace.slides.emplace_back(QStringLiteral("x%1").arg(i), QStringLiteral("line %1").arg(i), "Tag");
    TunoraTab tab(session);
    tab.resize(1100, 400);
    tab.show();
    settle();
    RouletteList* cards = tab.slideRoulette();
    ASSERT_EQ(cards->count(), 64);
    // Grabbing forces a paint, which brings paintedEntries up to date; without it the list could
    // describe an earlier paint.
    cards->viewport()->grab();
    const QList<int> first = cards->paintedEntries();
    EXPECT_FALSE(first.isEmpty());
    // The bound of 15 out of 64 leaves room for differences in font and height, yet fails if the
    // whole list is drawn.
    EXPECT_LT(first.size(), 15);
    EXPECT_TRUE(first.contains(0));

    // Scrolled to the end, the last cards are drawn and the first are not.
    cards->verticalScrollBar()->setValue(cards->verticalScrollBar()->maximum());
    cards->viewport()->grab();
    EXPECT_TRUE(cards->paintedEntries().contains(63));
    EXPECT_FALSE(cards->paintedEntries().contains(0));
    EXPECT_LT(cards->paintedEntries().size(), 15);

    // A rebuild (here for a transposition) keeps the list where it was.
    const int end = cards->verticalScrollBar()->value();
    companion().changeTranspose(+1);
    settle();
    // The rebuild may have replaced the list, so the pointer in cards is not used from here on.
    ASSERT_NE(tab.slideRoulette(), nullptr);
    EXPECT_EQ(tab.slideRoulette()->verticalScrollBar()->value(), end);
    tab.slideRoulette()->viewport()->grab();
    EXPECT_TRUE(tab.slideRoulette()->paintedEntries().contains(63));
}

TEST_F(TunoraTabTest, EntriesEaseToTheirNewLook)
{
    // The tab reads time through this variable, so animations advance when the test assigns it.
    // The real waits in settle leave it at 1000, which keeps the change at its very start.
    qint64 now = 1000;
    // Chosen before the tab exists, so row 1 is current from the first build. The nextRow call
    // below then starts the change from row 1 to row 2.
    companion().setRouletteIndex(1); // the first slide row
    TunoraTab tab(session);
    tab.setAnimationClock([&] { return now; });
    tab.resize(1100, 500);
    tab.show();
    settle();
    RouletteList* before = tab.chordRoulette();
    companion().nextRow();
    settle();
    RouletteList* chords = tab.chordRoulette();
    EXPECT_EQ(chords, before); // a row change refreshes the lists in place
    ASSERT_TRUE(chords->entry(2).current);

    struct Step
    {
        // Clock value in milliseconds. The change begins at 1000, so 1200 is 200 ms into it and
        // 1250 is 250 ms.
        qint64 at;
        double newPadding, oldPadding; // rows 2 and 1
        bool newFillSettled;
        bool fadeSettled;
    };
    const Step steps[] = {
        {1000, 10, 16, false, false}, // the look of the last build
        {1200, 16, 10, true, false},  // size, spacing, colour and border over 200 ms
        {1250, 16, 10, true, true},   // scale and opacity over 250 ms
    };
    for (const Step& step : steps) {
        now = step.at;
        const RouletteLook grown = chords->lookNow(2);
        const RouletteLook shrunk = chords->lookNow(1);
        EXPECT_DOUBLE_EQ(grown.padding, step.newPadding) << step.at;
        EXPECT_DOUBLE_EQ(shrunk.padding, step.oldPadding) << step.at;
        // Comparing the two truth values also fails when a look settles too early: at 1200 the
        // fill must be final while the opacity must still be moving.
        EXPECT_EQ(grown.fill == QColor::fromRgba(0xFF1A2A3A), step.newFillSettled) << step.at;
        EXPECT_EQ(grown.opacity == 1.0 && shrunk.opacity == 0.4, step.fadeSettled) << step.at;
    }
    // Half way, everything is between its two ends.
    now = 1100;
    const RouletteLook half = chords->lookNow(2);
    EXPECT_GT(half.padding, 10);
    EXPECT_LT(half.padding, 16);
    EXPECT_GT(half.opacity, 0.4);
    EXPECT_LT(half.opacity, 1.0);
    EXPECT_GT(half.scale, 0.94);
    EXPECT_LT(half.scale, 1.0);
    EXPECT_GT(half.fill.alpha(), 0);
    EXPECT_LT(half.fill.alpha(), 255);
    // The box grows on screen as its spacing does.
    const int halfHeight = chords->entryRect(2).height();
    now = 2000;
    EXPECT_GT(chords->entryRect(2).height(), halfHeight);
    EXPECT_EQ(chords->entryRect(2), chords->settledEntryRect(2));
}

TEST_F(TunoraTabTest, CurrentEntriesReachTheScreen)
{
    TunoraTab tab(session);
    tab.resize(1100, 500);
    tab.show();
    settle();
    companion().navigateTo(3); // Chorus
    // This tab runs on the real clock, so the wait has to exceed the longest animation, 250 ms.
    QTest::qWait(400);         // animations and scrolls settle

    // The current chord row: its fill, inside the border and left of the text.
    RouletteList* chords = tab.chordRoulette();
    // The viewport is grabbed, not the whole list, so the coordinates of entryRect fit the image
    // directly.
    const QImage rows = chords->viewport()->grab().toImage();
    const QRect current = chords->entryRect(3);
    ASSERT_TRUE(rows.rect().contains(current.center()));
    EXPECT_EQ(QColor(rows.pixel(current.left() + 6, current.center().y())), QColor(0x1A, 0x2A, 0x3A));
    // Its glow shows just outside the box, fainter further out, and the background beyond.
    const QColor background(0x0A, 0x0A, 0x0A);
    const QColor near(rows.pixel(current.center().x(), current.bottom() + 3));
    // The background's blue is 10, so the glow counts as visible from 15 upwards.
    EXPECT_GT(near.blue(), background.blue() + 4);
    // The roulette fades into the background at its top edge.
    EXPECT_EQ(QColor(rows.pixel(rows.width() / 2, 0)), background);

    // The current section chip: white border, the chip's own colour inside.
    RouletteList* sections = tab.sectionList();
    const QImage chips = sections->viewport()->grab().toImage();
    const QRect chip = sections->entryRect(2);
    EXPECT_EQ(QColor(chips.pixel(chip.center().x(), chip.top() + 1)), QColor(Qt::white));
    // This is the colour given to the Chorus slide s2 in the fixture; four pixels in lies past the
    // border and before the text.
    EXPECT_EQ(QColor(chips.pixel(chip.left() + 4, chip.center().y())), QColor(0xCC, 0x33, 0x66));
    // Another slide-row chip shows its colour at half strength over the background.
    const QRect verse = sections->entryRect(1);
    const QColor half(chips.pixel(verse.left() + 4, verse.center().y()));
    // The verse colour has blue 204 and the background 10, so half strength gives 107, with 3
    // allowed for rounding.
    EXPECT_NEAR(half.blue(), (0xCC + 0x0A) / 2, 3);
}

TEST_F(TunoraTabTest, SongCardShowsThePictureWithAGaussianBlur)
{
    // Left half white, right half black: the blur turns the edge into the Gaussian's ramp.
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(Qt::black);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x)
            picture.setPixel(x, y, qRgb(255, 255, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the edge is still sharp when the card decodes the picture.
    picture.save(&buffer, "PNG");
    test::LoopbackHttpServer http;
    http.set(QStringLiteral("/grace.png"), test::HttpResponse::text(200, png, "image/png"));

    models::Song song;
    song.id = "song-1";
    song.title = "Amazing Grace";
    song.avatarUrl = http.url(QStringLiteral("/grace.png")).toString();
    songs = {song};
    TunoraTab tab(session);
    tab.resize(1100, 500);
    tab.show();
    QWidget* card = one<QWidget>(tab, "tunoraSongCard");
    ASSERT_EQ(card->size(), QSize(180, 80));
    // The top row lies under the shade's black at 50 %; the picture's edge is at x = 90.
    auto top = [&](int x) { return qRed(card->grab().toImage().pixel(x, 0)) / 255.0; };
    // The card stays dark until the picture has been fetched and decoded. Each call of top grabs
    // the card again, so polling sees the change.
    ASSERT_TRUE(QTest::qWaitFor([&] { return top(10) > 0.3; }, 5000));
    // At x = 2 the edge is almost three sigmas away, so this is practically pure white under the
    // shade. Dividing the other samples by it cancels the shade and leaves the bare Gaussian
    // values.
    const double white = top(2);
    EXPECT_NEAR(white, 0.5, 0.03);
    // sigma 30: half way at the edge, Phi(1) = 0.841 one sigma inside, Phi(-1) one sigma outside.
    EXPECT_NEAR(top(90) / white, 0.5, 0.04);
    EXPECT_NEAR(top(60) / white, 0.841, 0.04);
    EXPECT_NEAR(top(120) / white, 0.159, 0.04);
    // Sixty pixels from the edge is two sigmas, and Phi(2) is 0.977.
    EXPECT_NEAR(top(30) / white, 0.977, 0.04);
    if (qEnvironmentVariableIsSet("TUNORA_CARD_SHOT")) {
        companion().navigateTo(2);
        QTest::qWait(400);
        tab.grab().save(qEnvironmentVariable("TUNORA_CARD_SHOT"));
    }
}

TEST_F(TunoraTabTest, ChordLinesFollowTheTransposition)
{
    TunoraTab tab(session);
    tab.resize(1100, 500);
    tab.show();
    settle();
    auto chordRowText = [&](int row) { return tab.chordRoulette()->entry(row).texts(); };
    ASSERT_EQ(chordRowText(1), (QStringList{"Verse 1", "G", "Amazing grace"}));
    struct Case
    {
        int delta;
        QString verseChord, chorusChord;
    };
    // The steps add up: +2 turns G into A and C into D, -1 leaves +1 with G# and C#, and another
    // -1 returns to the written chords. Raised notes are spelled with sharps.
    for (const Case& c : {Case{+2, "A", "D"}, Case{-1, "G#", "C#"}, Case{-1, "G", "C"}}) {
        companion().changeTranspose(c.delta);
        settle();
        EXPECT_EQ(chordRowText(1), (QStringList{"Verse 1", c.verseChord, "Amazing grace"})) << c.delta;
        EXPECT_EQ(chordRowText(3), (QStringList{"Chorus", c.chorusChord, "My chains"})) << c.delta;
    }
}

TEST_F(TunoraTabTest, APictureThatCannotBeLoadedLeavesTheCardBare)
{
    test::LoopbackHttpServer http;
    // This reply succeeds but cannot be decoded as a picture, while /missing.png has no reply set
    // up at all, so the two cases fail at different stages.
    http.set(QStringLiteral("/broken.png"), test::HttpResponse::text(200, "not a picture", "image/png"));
    struct Case
    {
        const char* path;
    };
    for (const Case c : {Case{"/missing.png"}, Case{"/broken.png"}}) {
        models::Song song;
        song.id = "song-1";
        song.title = "Amazing Grace";
        song.avatarUrl = http.url(QString::fromLatin1(c.path)).toString();
        songs = {song};
        // Without this the second round would be satisfied by the request of the first.
        http.clearRequests();
        TunoraTab tab(session);
        tab.resize(1100, 500);
        tab.show();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !http.requests().isEmpty(); }, 5000)) << c.path;
        // The request has been seen, but its reply still has to arrive and be handled before the
        // card is judged.
        QTest::qWait(100);
        // Only the shade over the dark background: black at 50 % at the top.
        QWidget* card = one<QWidget>(tab, "tunoraSongCard");
        const QImage shot = card->grab().toImage();
        // The white picture of the blur test gives about 128 near the top of the card, so a limit
        // of 8 rules out a bright picture behind the shade.
        EXPECT_LE(qRed(shot.pixel(90, 0)), 8) << c.path;
        EXPECT_EQ(one<QLabel>(tab, "tunoraSongTitle")->text(), "Amazing Grace") << c.path;
    }
}
