// The "Tunora" bottom tab under the offscreen platform: what it shows for a song and for other
// items, and that its buttons, chips, cards and keys drive the companion tab.
#include "orbek/widgets/companion/tunora_tab.h"

#include "common/prefs.h"
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/presentation/companion_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/projector_state.h"
#include "orbek/widgets/companion/companion_panels.h"
#include "orbek/widgets/presentation/presentation_panels.h"
#include "support/free_port.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace orbek;

namespace {

class TunoraTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        KeynoteItem grace(QStringLiteral("grace"), QStringLiteral("Amazing Grace"), QStringLiteral("song-1"));
        grace.type = "song";
        grace.serviceKey = "G";
        grace.rawContent = "[Intro]\nG D\n[Verse 1]\nG\nAmazing grace\n[Chorus]\nC\nMy chains";
        grace.slides = {SlideData("s0", "Amazing grace", "Verse 1", 0xFF3366CC),
                        SlideData("s1", "That saved", "Verse 1", 0xFF3366CC),
                        SlideData("s2", "My chains", "Chorus", 0xFFCC3366), SlideData("s3", "", "Tag")};
        KeynoteItem note(QStringLiteral("note"), QStringLiteral("Welcome"));
        note.slides = {SlideData("n0", "Welcome", "")};
        session.init();
        session.folders() = {KeynoteFolder("f", "Lineup", {grace, note})};
        session.openItem("grace");
    }

    CompanionController& companion() { return session.controller<CompanionController>(); }

    template <typename T> QList<T*> named(QWidget& root, const char* name)
    {
        return root.findChildren<T*>(QString::fromLatin1(name));
    }
    template <typename T> T* one(QWidget& root, const char* name)
    {
        T* found = root.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static void settle() { QTest::qWait(30); }

    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    ProjectorState projector{prefs};
    quint16 port = test::freeLoopbackPort();
    TunoraServer tunora{{.port = port, .localAddress = [] { return QStringLiteral("192.168.0.9"); }}};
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
    EXPECT_EQ(named<QWidget>(tab, "tunoraChordRow").size(), 5);
    EXPECT_EQ(named<QWidget>(tab, "tunoraSlideCard").size(), 4);
    QStringList chips;
    for (QPushButton* chip : named<QPushButton>(tab, "tunoraChip"))
        chips << chip->text();
    EXPECT_EQ(chips, (QStringList{"\U0001F3B8 Intro", "Verse 1", "Chorus", "Tag"}));
    // The empty slide reads "(blank)" on its card.
    EXPECT_EQ(named<QLabel>(tab, "tunoraSlideText").last()->text(), "(blank)");
    if (qEnvironmentVariableIsSet("TUNORA_SHOT"))
        tab.grab().save(qEnvironmentVariable("TUNORA_SHOT"));

    // Transposition: the badge shows the manual part only.
    QTest::mouseClick(one<QPushButton>(tab, "tunoraTransposeDown"), Qt::LeftButton);
    settle();
    EXPECT_EQ(companion().manualTranspose(), -1);
    EXPECT_EQ(one<QLabel>(tab, "tunoraKeyBadge")->text(), "G (-1)");
    EXPECT_EQ(one<QLabel>(tab, "tunoraTransposeValue")->text(), "-1");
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
    EXPECT_FALSE(one<QLabel>(tab, "tunoraServerDevices")->isVisible());

    QTest::mouseClick(button, Qt::LeftButton);
    settle();
    ASSERT_TRUE(tunora.isRunning());
    button = one<QPushButton>(tab, "tunoraServerButton");
    EXPECT_TRUE(button->text().endsWith("Server ON"));
    EXPECT_EQ(one<QLabel>(tab, "tunoraServerUrl")->text(), QStringLiteral("ws://192.168.0.9:%1").arg(port));
    EXPECT_EQ(one<QLabel>(tab, "tunoraServerDevices")->text(), "0 devices connected");

    QWebSocket device;
    device.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return tunora.clientCount() == 1; }, 10000));
    settle();
    EXPECT_EQ(one<QLabel>(tab, "tunoraServerDevices")->text(), "1 device connected");
    tunora.stop();
    settle();

    // A start that fails says why.
    QTcpServer taken;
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return other->hasFocus(); }, 2000));
    QTest::mouseClick(tab->findChild<QPushButton*>("tunoraTransposeUp"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(tab->hasFocus());
}

TEST_F(TunoraTabTest, TapsAndKeysChooseRows)
{
    TunoraTab tab(session);
    tab.resize(1100, 500);
    tab.show();
    settle();

    // A chip: the first Chorus row, its slide live.
    for (QPushButton* chip : named<QPushButton>(tab, "tunoraChip"))
        if (chip->text() == "Chorus")
            QTest::mouseClick(chip, Qt::LeftButton);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 3);
    EXPECT_EQ(session.liveSlideId(), "s2");
    EXPECT_TRUE(named<QWidget>(tab, "tunoraChordRow")[3]->property("current").toBool());
    EXPECT_TRUE(named<QWidget>(tab, "tunoraSlideCard")[2]->property("current").toBool());

    // A slide card.
    QTest::mouseClick(named<QWidget>(tab, "tunoraSlideCard")[1], Qt::LeftButton);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 2);
    EXPECT_EQ(session.liveSlideId(), "s1");

    // Keys reach the tab while it has the focus.
    tab.setFocus();
    QTest::keyClick(&tab, Qt::Key_Up);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 1);
    QTest::keyClick(&tab, Qt::Key_1);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 0);
    // The instrumental row is current: no card is.
    for (QWidget* card : named<QWidget>(tab, "tunoraSlideCard"))
        EXPECT_FALSE(card->property("current").toBool());
    QTest::keyClick(&tab, Qt::Key_End);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 4);

    // The navigation buttons.
    QTest::mouseClick(one<QPushButton>(tab, "tunoraPreviousRow"), Qt::LeftButton);
    settle();
    EXPECT_EQ(companion().rouletteIndex(), 3);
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
    auto chordRowText = [&](int row) {
        QStringList texts;
        for (QLabel* label : named<QWidget>(tab, "tunoraChordRow")[row]->findChildren<QLabel*>())
            texts << label->text();
        return texts;
    };
    EXPECT_EQ(chordRowText(1), (QStringList{"Verse 1", "G", "Amazing grace"}));
    EXPECT_EQ(chordRowText(0), (QStringList{"\U0001F3B8 ", "Intro", "G D"}));
    QTest::mouseClick(one<QPushButton>(tab, "tunoraChordsToggle"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(companion().chordsEnabled());
    EXPECT_EQ(chordRowText(1), (QStringList{"Verse 1", "Amazing grace"}));
    EXPECT_EQ(chordRowText(0), (QStringList{"\U0001F3B8 ", "Intro", "G D"})); // instrumental rows keep theirs

    QTest::mouseClick(one<QPushButton>(tab, "tunoraMetronome"), Qt::LeftButton);
    settle();
    EXPECT_TRUE(companion().metronomeRunning());
    EXPECT_TRUE(one<QWidget>(tab, "tunoraBeatLight")->property("lit").toBool());
    QTest::mouseClick(one<QPushButton>(tab, "tunoraMetronome"), Qt::LeftButton);
    settle();
    EXPECT_FALSE(companion().metronomeRunning());
    EXPECT_FALSE(one<QWidget>(tab, "tunoraBeatLight")->property("lit").toBool());
}

TEST_F(TunoraTabTest, RoulettesScrollToTheChosenEntries)
{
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
    companion().tapSlideCard(10); // 10 of 20 slides: 10/19 of the way
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return slides()->value() == int(std::lround(10.0 / 19 * slides()->maximum())) && slides()->value() > 0; },
        3000));
    // The chord row of that slide stands in the middle of its list.
    QScrollArea* chords = tab.chordRoulette();
    const QWidget* row = tab.chordRoulette()->findChildren<QWidget*>("tunoraChordRow")[companion().rouletteIndex()];
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            chords = tab.chordRoulette();
            row = chords->findChildren<QWidget*>("tunoraChordRow")[companion().rouletteIndex()];
            const int middle = row->mapTo(chords->viewport(), QPoint(0, row->height() / 2)).y();
            return std::abs(middle - chords->viewport()->height() / 2) <= 2;
        },
        3000));
}

TEST_F(TunoraTabTest, RegisteredAsTheBottomTab)
{
    registerCompanionPanels(PresentationPanels::instance());
    std::unique_ptr<QWidget> built(
        PresentationPanels::instance().build(PresentationPanels::Slot::tunora, session, nullptr));
    EXPECT_NE(dynamic_cast<TunoraTab*>(built.get()), nullptr);
    companion().setRouletteIndex(2);
    EXPECT_TRUE(PresentationPanels::instance().companionKey(session, Qt::Key_Down));
    EXPECT_EQ(companion().rouletteIndex(), 3);
}
