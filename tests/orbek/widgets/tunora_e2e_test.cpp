// A service document in the presentation tab with the companion server running: choosing rows in
// the "Tunora" bottom tab by keys puts the slides live and a device receives the song and section.
#include "common/json_parse.h"
#include "common/prefs.h"
#include "orbek/models/keynotes_json.h"
#include "orbek/services/companion/tunora_server.h"
#include "orbek/services/projector_state.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/companion/tunora_tab.h"
#include "orbek/widgets/presentation/presentation_main_area.h"
#include "orbek/widgets/presentation/presentation_tab.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"
#include "support/free_port.h"
#include "support/temp_env.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <QWebSocket>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace orbek;

// Follows one key press through every stage: the focused tab, the session, the projector and the
// socket. The order of the set-up matters, since the document must be loaded before an item is
// opened and the device must be connected before the first row is chosen.
TEST(TunoraInThePresentationTab, KeysPutRowsLiveAndReachTheDevice)
{
    test::TestRoot root;
    UiState ui;
    Prefs prefs{root.path() + "/prefs.ini"};
    ProjectorState projector{prefs};
    const quint16 port = test::freeLoopbackPort();
    TunoraServer tunora({.port = port});
    tunora.start();
    ASSERT_TRUE(tunora.isRunning());
    PresentationTab::registerWith(TabScreenFactory::instance());

    KeynoteItem song("item_song", "Amazing Grace", QStringLiteral("local_grace"));
    song.serviceKey = "G";
    song.rawContent = "[Verse 1]\nG\nAmazing grace\n[Chorus]\nC\nMy chains";
    // The third argument names the section of a slide; it matches a bracketed heading in
    // rawContent, which ties the lyrics to their chords.
    song.slides = {SlideData("s1", "Amazing grace", "Verse 1"), SlideData("s2", "My chains", "Chorus")};
    KeynoteItem note("note_1", "Welcome");
    note.slides = {SlideData("n1", "Welcome", "")};
    std::vector<KeynoteFolder> folders;
    folders.emplace_back("lineup", "Lineup", std::vector<KeynoteItem>{song, note});
    Json payload = Json::object();
    payload["title"] = "Sunday";
    payload["keynotes"] = KeynotesJson::build(folders);
    const QString path = root.path() + "/Sunday.zps";
    // The write is synchronous, so the file is complete before the tab starts to load it.
    ZpFileService::writeSync(path, ZpFileData(payload, "service"));

    // The environment holds plain pointers. The services are declared before the tab and therefore
    // outlive it, as locals are destroyed in reverse order.
    PresentationSession::Environment env;
    env.uiState = &ui;
    env.prefs = &prefs;
    env.projector = &projector;
    env.tunora = &tunora;
    PresentationScreenArgs args;
    args.tabId = "present";
    args.filePath = path;
    PresentationTab tab(args, env);
    tab.resize(1300, 850);
    tab.show();
    // Loading completes through the event loop, and openItem can find the song once the keynotes
    // are there.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tab.session().loadState() == PresentationSession::LoadState::loaded; }));
    tab.session().openItem("item_song");

    QWebSocket device;
    QStringList frames;
    QObject::connect(&device, &QWebSocket::textMessageReceived, [&](const QString& text) { frames << text; });
    device.open(QUrl(QStringLiteral("ws://127.0.0.1:%1/").arg(port)));
    // Waits for the server's own count, because a frame sent before the server knows the device
    // would not reach it and the frame counts below would fall short.
    ASSERT_TRUE(QTest::qWaitFor([&] { return tunora.clientCount() == 1; }));

    tab.mainArea()->bottomTabButtons()[2]->click();
    ASSERT_EQ(tab.mainArea()->selectedBottomTab(), "Tunora");
    TunoraTab* companionTab = nullptr;
    // The search is repeated on each poll, since the companion tab may appear some time after the
    // click. It must also hold the focus, as the keys go to whichever widget has it.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        companionTab = tab.findChild<TunoraTab*>();
        return companionTab && QApplication::focusWidget() == companionTab;
    }));

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // One row change sends two frames in a fixed order, the song first and then the section, and
    // the indexes below rely on that.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() == 2; }));
    EXPECT_EQ(projector.currentContent(), "My chains");
    const Json songFrame = json::parse(frames[0]);
    const Json sectionFrame = json::parse(frames[1]);
    EXPECT_EQ(songFrame["type"], "song_change");
    EXPECT_EQ(songFrame["songTitle"], "Amazing Grace");
    // The lineup carries the titles of all items, including the note, which is not a song.
    EXPECT_EQ(songFrame["lineup"], Json::array({"Amazing Grace", "Welcome"}));
    EXPECT_EQ(sectionFrame["sectionLabel"], "Chorus");
    EXPECT_EQ(sectionFrame["key"], "G");

    // Page Down moves the whole tab on to the next item, whose slide goes live.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown);
    // The note sends a pair of frames as well, which brings the total from 2 to 4.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.size() == 4; }));
    EXPECT_EQ(tab.session().currentItemId().value_or(""), "note_1");
    EXPECT_EQ(projector.currentContent(), "Welcome");
    tunora.stop();
}
