// The planning tab and its dialogs as they reach the screen (offscreen).
#include "orbek/widgets/planning/new_program_tab.h"

#include "common/backend_settings.h"
#include "common/prefs.h"
#include "core/backend_client.h"
#include "core/session_store.h"
#include "orbek/services/cloud_state.h"
#include "orbek/services/presentation/document_queue.h"
#include "orbek/services/ui_state.h"
#include "orbek/services/zp_file_service.h"
#include "orbek/widgets/dialogs/setlist_picker_dialog.h"
#include "orbek/widgets/dialogs/song_configuration_dialog.h"
#include "orbek/widgets/dialogs/song_picker_dialog.h"
#include "orbek/widgets/planning/plan_row_list.h"
#include "orbek/widgets/planning/planning_style.h"
#include "orbek/widgets/planning/reminder_dialog.h"
#include "orbek/widgets/planning/roster_item_card.h"
#include "orbek/widgets/planning/service_item_card.h"
#include "orbek/widgets/planning/users_panel.h"
#include "orbek/widgets/shell/toast.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>

using namespace orbek;

namespace {

// Collects the non-empty text of every label below the given widget, at any depth. A label counts
// when nothing between it and its window hides it, so the answer does not depend on the window
// itself being on screen. The widget passed in is not examined, only its descendants.
QStringList visibleTexts(const QWidget* root)
{
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        if (label->isVisibleTo(root->window()) && !label->text().isEmpty())
            out << label->text();
    }
    return out;
}

// Each test gets its own temporary folder, preferences, backend client, cloud state and UI state,
// so nothing carries over between tests. Tabs are locals of the test body and are therefore
// destroyed before the fixture members they point to.
class PlanningTabTest : public ::testing::Test
{
protected:
    // Hands out raw pointers to fixture members. A session built from this must not outlive the
    // fixture.
    PlanningSession::Environment env()
    {
        PlanningSession::Environment e;
        e.cloud = &cloud;
        e.ui = &ui;
        return e;
    }

    // Opens a tab and returns it once its session has finished loading. No value means a new plan
    // under the fixed key "new_service_1"; a value is either a file path or a cloud plan id, and
    // "plan-1" gives the key "edit_plan-1".
    std::unique_ptr<NewProgramTab> show(const std::optional<QString>& dataPath)
    {
        auto tab =
            std::make_unique<NewProgramTab>(dataPath ? "edit_" + *dataPath : "new_service_1", dataPath, env(), nullptr);
        tab->resize(1280, 800);
        tab->show();
        // Gives the event loop one turn first: the wait below returns at once if its condition
        // already holds, so a load that is merely queued could otherwise be taken for a finished
        // one.
        QTest::qWait(0);
        // ASSERT cannot be used in a function that returns a value, so a timeout marks the test as
        // failed but the tab is still handed back.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !tab->session().isLoading(); }, 10000));
        QCoreApplication::processEvents();
        return tab;
    }

    // Declaration order matters from here down, because members are initialised in that order: the
    // preferences file needs the folder, the URL has to be written before the settings and the
    // client are built, and the cloud state takes the client. Destruction runs in reverse, so the
    // folder goes last.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath("prefs.ini")};
    // A backend address that answers nothing at once: these tests reach no network.
    bool offline = (prefs.setString(BackendSettings::kUrlKey, "http://127.0.0.1:9"), true);
    BackendSettings settings{prefs};
    InMemorySessionStore store;
    BackendClient client{settings, store};
    CloudState cloud{client, prefs};
    UiState ui;
};

TEST_F(PlanningTabTest, ANewPlanShowsEmptyColumnsAndTheCreateButton)
{
    auto tab = show(std::nullopt);
    EXPECT_EQ(tab->saveButton()->text(), "Save & Create");
    EXPECT_TRUE(tab->saveButton()->isEnabled());
    const QStringList texts = visibleTexts(tab.get());
    for (const char* text :
         {"Plans", "Roster", "Lineup", "No items", "No roster items", "No items in lineup", "Available Users"})
        EXPECT_TRUE(texts.contains(text)) << text;
    // Polled rather than read once, because the user list settles asynchronously; the message is
    // that of an organisation without users.
    EXPECT_TRUE(QTest::qWaitFor([&] { return tab->usersPanel()->message() == "No users found in organization"; }));
    EXPECT_FALSE(tab->showsTeamActions());
    EXPECT_FALSE(tab->readOnlyBanner()->isVisible());

    // "Add Item" puts a card on screen.
    for (QPushButton* button : tab->findChildren<QPushButton*>()) {
        // The button's text alone is not taken as enough: the right one is the button whose parent
        // widget also holds the plans list.
        if (button->text() == "Add Item" && button->parentWidget()->parentWidget() &&
            button->parentWidget()->findChild<PlanRowList*>() == tab->plansList()) {
            button->click();
            break;
        }
    }
    // An ASSERT, because the code below goes on to use the card and to index the first item.
    ASSERT_EQ(tab->plansList()->rowCount(), 1);
    auto* card = tab->plansList()->findChild<ServiceItemCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->titleField()->text(), "New Item");
    EXPECT_EQ(card->typeField()->text(), "Other");
    EXPECT_EQ(card->minutesField()->text(), "");
    EXPECT_TRUE(visibleTexts(card).contains("Drag users here"));

    // Typing keeps the card (and its focus); the minutes are what the field shows: deleting digit
    // by digit leaves 1, then none; 0 is 0.
    card->minutesField()->setFocus();
    QTest::keyClicks(card->minutesField(), "10");
    EXPECT_EQ(tab->session().items()[0].duration, 10);
    QTest::keyClick(card->minutesField(), Qt::Key_Backspace);
    EXPECT_EQ(tab->session().items()[0].duration, 1);
    QTest::keyClick(card->minutesField(), Qt::Key_Backspace);
    EXPECT_EQ(tab->session().items()[0].duration, std::nullopt);
    QTest::keyClicks(card->minutesField(), "0");
    EXPECT_EQ(tab->session().items()[0].duration, 0);
    EXPECT_EQ(tab->plansList()->findChild<ServiceItemCard*>(), card);

    // A type accepted from the suggestions moves a worship item to the lineup.
    card->acceptTypeSuggestion("Worship");
    // The item now belongs to the lineup, so the card pointer is not used past this point; its row
    // has left the plans list.
    EXPECT_EQ(tab->plansList()->rowCount(), 0);
    EXPECT_EQ(tab->lineupList()->rowCount(), 1);

    // Ctrl+S without a signed-in organisation: "Save Failed", the tab stays and is not covered.
    QTest::keyClick(tab->saveButton(), Qt::Key_S, Qt::ControlModifier);
    // Toasts are looked up below the tab's window, and the last one found is checked, so an
    // earlier toast would not disturb the test.
    const QList<Toast*> toasts = tab->window()->findChildren<Toast*>();
    ASSERT_FALSE(toasts.isEmpty());
    EXPECT_EQ(toasts.back()->title(), "Save Failed");
    EXPECT_FALSE(toasts.back()->subtitle().isEmpty());
    EXPECT_EQ(toasts.back()->subtitleColour(), QColor(0xFFEF5350)) << "the error in red";
    EXPECT_FALSE(tab->isCovered());
    // The key is the one show() gives a new plan. A failed save must also clear the saving mark,
    // not only report the error.
    EXPECT_FALSE(ui.isTabSaving("new_service_1"));
}

TEST_F(PlanningTabTest, TheRefreshControlSpinsWhileUsersLoad)
{
    UsersPanel panel(cloud);
    panel.show();
    QList<std::pair<bool, QString>> seen;
    // Records what the panel shows at each change signal, because the loading state may be over
    // before a later check could see it. Qt calls directly connected slots in the order they were
    // connected, so the panel, built earlier, has had its chance to update before this lambda
    // reads it.
    QObject::connect(&cloud, &CloudState::changed, [&] { seen.append({panel.showsSpinner(), panel.message()}); });
    cloud.fetchUsers(); // no organisation: loads nothing
    ASSERT_TRUE(QTest::qWaitFor([&] { return !cloud.isLoadingUsers(); }));
    QCoreApplication::processEvents();
    ASSERT_FALSE(seen.isEmpty());
    EXPECT_EQ(seen.first(), std::make_pair(true, QString("Loading users...")));
    EXPECT_FALSE(panel.showsSpinner());
    EXPECT_EQ(panel.message(), "No users found in organization");
    EXPECT_TRUE(panel.reloadButton()->text().isEmpty());
}

TEST(PlanningCards, TooltipsShowAfterHalfASecond)
{
    QToolButton button;
    button.setToolTip("Notify Team");
    planning_style::tooltipAfter(&button, 500);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    // The event is sent straight to the button, so the result does not hang on where the mouse
    // pointer happens to be.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(&button, &enter);
    // Half of the 500 ms delay: the tip must still be hidden here. The 3000 ms below is only an
    // upper limit for slow machines, as the wait ends as soon as the tip appears.
    QTest::qWait(250);
    EXPECT_FALSE(QToolTip::isVisible());
    EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 3000));
    EXPECT_EQ(QToolTip::text(), "Notify Team");
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&button, &leave);
    // Waits again, since QToolTip takes a moment to disappear after it is told to hide.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 3000));
}

TEST(PlanningCards, AssigneeChipsWrapInsideANarrowCard)
{
    RosterItem role;
    role.id = "r1";
    role.role = "Usher";
    role.assigneeIds = {"a", "b", "c"};
    RosterItemCard card(role, 0);
    card.setUsers({CloudUser{"a", {}, "Alexandra Montgomery-Smythe"}, CloudUser{"b", {}, "Bartholomew Kingsley"},
                   CloudUser{"c", {}, "Cordelia Featherstonehaugh"}});
    card.resize(280, 200);
    card.show();
    QCoreApplication::processEvents();
    QList<int> rows;
    for (QLabel* label : card.findChildren<QLabel*>()) {
        // The name labels are recognised by the space in their text, which all three names have.
        // Any other visible label with a space in it would be counted too and break the check for
        // three rows.
        if (label->text().contains(' ') && label->isVisible() && label->text() != "Usher")
            rows << label->parentWidget()->y();
    }
    ASSERT_EQ(rows.size(), 3);
    // Comparing the first and the last chip is enough: if all three sat on one line, their heights
    // would be equal.
    EXPECT_NE(rows.first(), rows.last()); // not all on one line
    EXPECT_LE(card.minimumSizeHint().width(), 280);
}

TEST_F(PlanningTabTest, RosterCardsStarAndRefuseAFourthMember)
{
    auto tab = show(std::nullopt);
    // The role is added through the session, not through a button; the roster list must follow and
    // create the card by itself.
    tab->session().addRole();
    auto* card = tab->rosterList()->findChild<RosterItemCard*>();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->roleField()->text(), "New Role");
    card->roleField()->setText("Drummer");
    card->teamField()->setText("Tech");
    // Turning the star on overwrites both values typed just above: "Drummer" becomes "Worship
    // Leader" and "Tech" becomes "Praise and Worship". The team field is then locked.
    card->toggleWorshipLeader();
    EXPECT_EQ(card->roleField()->text(), "Worship Leader");
    EXPECT_EQ(tab->session().roster()[0].teamName, "Praise and Worship");
    EXPECT_TRUE(card->teamField()->isReadOnly());
    for (const char* user : {"a", "b", "c", "d"})
        card->addAssignee(user);
    // Four ids were offered and three are kept in the order they came; "d" is dropped without an
    // error. A full card also loses its "+" label.
    EXPECT_EQ(tab->session().roster()[0].assigneeIds, (QStringList{"a", "b", "c"}));
    EXPECT_TRUE(card->isFull());
    EXPECT_FALSE(visibleTexts(card).contains("+"));
}

TEST_F(PlanningTabTest, APlanDocumentTakesSongsThroughTheDialogs)
{
    // Writes a real plan file with one announcement, so the tab goes through the same reading path
    // as a document on disk.
    const QString path = dir.filePath("Sunday.zps");
    ZpFileService::writeSync(path, ZpFileData(Json::parse(R"({"keynotes": [], "items": [
        {"id": "item_1", "title": "Welcome", "type": "announcement"}]})"),
                                              "service"));
    auto tab = show(path);
    EXPECT_EQ(tab->saveButton()->text(), "Save Changes");
    EXPECT_EQ(tab->plansList()->rowCount(), 1);

    models::Song song;
    song.id = "song-1";
    song.title = "Oceans";
    song.artist = "Hillsong";
    // The dialog hooks are replaced with functions that answer at once. A real modal dialog would
    // block the test until somebody closed it.
    tab->dialogs().pickSong = [&](QWidget*) { return std::optional<models::Song>(song); };
    tab->dialogs().configureSong = [](const models::Song&, const std::optional<QString>&, QWidget*) {
        // An empty optional means the dialog was cancelled, which differs from an accepted dialog
        // with an empty map.
        return std::optional<QMap<QString, QString>>();
    };
    tab->addSong(); // configuration cancelled: nothing added
    EXPECT_EQ(tab->lineupList()->rowCount(), 0);
    tab->dialogs().configureSong = [](const models::Song&, const std::optional<QString>&, QWidget*) {
        // The chosen sections travel as a single string joined with "|", and the lineup row shows
        // that string unchanged after "Seq: ".
        return std::optional<QMap<QString, QString>>({{"key", "D"}, {"sequence", "Verse 1|Chorus"}});
    };
    tab->addSong();
    ASSERT_EQ(tab->lineupList()->rowCount(), 1);
    const QStringList texts = visibleTexts(tab->lineupList());
    EXPECT_TRUE(texts.contains("Oceans"));
    EXPECT_TRUE(texts.contains("D"));
    EXPECT_TRUE(texts.contains("Seq: Verse 1|Chorus"));
    // No save is requested here: adding the song is enough to get the file written. The write goes
    // through the queue, so the queue must be drained before the file is read back, or the old
    // content might still be there.
    ASSERT_TRUE(DocumentQueue::waitForAll(10000));
    QCoreApplication::processEvents();
    const Json items = ZpFileService::readSync(path).payload["items"];
    // The announcement stays at index 0 and the song is appended at index 1.
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1]["songId"], "song-1");
}

TEST_F(PlanningTabTest, AnUnreadableDocumentShowsWhyAndCannotBeSaved)
{
    const QString path = dir.filePath("Broken.zps");
    QFile out(path);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    // Starts with the signature of a zip entry but holds no valid archive after it. The space
    // after \x04 is needed: "b" is a hex digit, and without the space it would become part of the
    // escape.
    out.write("PK\x03\x04 broken");
    out.close();
    auto tab = show(path);
    EXPECT_TRUE(tab->readOnlyBanner()->isVisible());
    EXPECT_FALSE(tab->readOnlyBanner()->text().isEmpty());
    EXPECT_FALSE(tab->saveButton()->isEnabled());
    QTest::keyClick(tab->saveButton(), Qt::Key_S, Qt::ControlModifier); // consumed, nothing happens
    EXPECT_FALSE(ui.isTabSaving(tab->session().progressKey()));
}

TEST_F(PlanningTabTest, MembersDroppedOnCardsAndTheTeamButtonsOfACloudPlan)
{
    // Counted from today, so the plan still lies ahead whenever the test is run.
    const QDateTime at(QDate::currentDate().addDays(10), QTime(10, 0));
    ServiceItem welcome;
    welcome.id = "item_1";
    welcome.title = "Welcome";
    RosterItem usher;
    usher.id = "roster_1";
    usher.role = "Usher";
    // Puts the plan straight into the cloud state, so the tab can open it by id without a backend.
    cloud.setProgramsForTest(
        {Program("plan-1", "Easter", at, at, at, QTime(10, 0), QTime(12, 0), {welcome}, {usher}, std::nullopt, false)});
    auto tab = show(QString("plan-1"));
    EXPECT_FALSE(tab->session().isReadOnly());
    EXPECT_TRUE(tab->showsTeamActions());
    EXPECT_EQ(tab->saveButton()->text(), "Save Changes");

    // Plays a drag the way Qt delivers it: the drop is sent only if the target accepted the enter
    // event. Returns whether the hover was accepted, which is how a refusal shows up in the checks
    // below.
    auto drop = [](QWidget* target, const QString& userId) {
        CloudUser user;
        user.userId = userId;
        QMimeData* mime = planning_style::userMime(user);
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        const bool accepted = enter.isAccepted();
        if (accepted) {
            QDropEvent dropped(QPointF(5, 5), Qt::CopyAction, mime, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(target, &dropped);
        }
        // The events only borrow the mime data, so it is freed here, after both have been handled.
        delete mime;
        return accepted;
    };
    auto* card = tab->plansList()->findChild<ServiceItemCard*>();
    ASSERT_TRUE(card);
    for (const char* user : {"u1", "u2", "u3"})
        EXPECT_TRUE(drop(card, user));
    EXPECT_FALSE(drop(card, "u4")); // a full card refuses the hover
    EXPECT_EQ(tab->session().items()[0].assigneeIds, (QStringList{"u1", "u2", "u3"}));
    auto* role = tab->rosterList()->findChild<RosterItemCard*>();
    ASSERT_TRUE(role);
    EXPECT_TRUE(drop(role, "u1"));
    EXPECT_FALSE(drop(role, "u1")); // already in the role
    EXPECT_EQ(tab->session().roster()[0].assigneeIds, QStringList{"u1"});
    // Unknown members show as "?" on the card.
    QStringList shown;
    // No user records were loaded for u1, u2 and u3, so each avatar falls back to the "?" tooltip;
    // three of them means that unknown members are still drawn, not skipped.
    for (const QToolButton* avatar : card->findChildren<QToolButton*>()) {
        if (avatar->toolTip() == "?")
            shown << avatar->text();
    }
    EXPECT_EQ(shown.size(), 3);
}

// ---- dialogs

models::Song song(const QString& id, const QString& title, const QString& artist,
                  std::optional<QString> version = std::nullopt)
{
    models::Song out;
    out.id = id;
    out.title = title;
    out.artist = artist;
    out.versionName = version;
    return out;
}

TEST(PlanningDialogs, SongPickerDrillsIntoVersionsAndBack)
{
    LocalSong mine;
    mine.id = "l1";
    mine.title = "Still";
    // The two songs titled "Grace" form one group although their artists differ, while "Oceans"
    // stands alone. The rows are 0 My Songs, 1 Still, 2 divider, 3 Online Library, 4 Grace and 5
    // Oceans. chooseRow() uses these same indexes, with headers and divider counted.
    SongPickerDialog dialog(
        {song("1", "Grace", "Hymnal"), song("2", "Grace", "Choir", "Live"), song("3", "Oceans", "H")}, {mine});
    EXPECT_EQ(dialog.titleLabel()->text(), "Select Song");
    EXPECT_EQ(dialog.size(), QSize(500, 600));
    EXPECT_EQ(dialog.searchField()->placeholderText(), "Search songs...");
    // My Songs header, the local song, a divider, Online Library header, two groups.
    ASSERT_EQ(dialog.list()->count(), 6);
    EXPECT_EQ(dialog.list()->item(0)->text(), "My Songs");
    EXPECT_EQ(dialog.list()->item(3)->text(), "Online Library");
    EXPECT_FALSE(dialog.list()->item(0)->icon().isNull());
    EXPECT_FALSE(dialog.list()->item(3)->icon().isNull());
    EXPECT_TRUE(dialog.findChild<QFrame*>("libraryDivider"));
    EXPECT_TRUE(dialog.list()->item(1)->text().contains("Unknown Artist"));
    EXPECT_FALSE(dialog.list()->item(1)->icon().isNull());
    EXPECT_TRUE(dialog.list()->item(4)->text().contains("2 versions"));
    EXPECT_FALSE(dialog.list()->item(4)->icon().isNull());
    EXPECT_FALSE(dialog.searchField()->actions().isEmpty()); // the search icon
    dialog.chooseRow(4);
    EXPECT_EQ(dialog.titleLabel()->text(), "Select Version");
    ASSERT_EQ(dialog.list()->count(), 2);
    EXPECT_TRUE(dialog.list()->item(0)->text().contains("Hymnal"));
    // A search without matches hides the list. Going back must undo both the search text and the
    // version view, hence the return to six rows.
    dialog.searchField()->setText("zzz");
    EXPECT_FALSE(dialog.list()->isVisibleTo(&dialog));
    dialog.goBack();
    EXPECT_EQ(dialog.searchField()->text(), "");
    EXPECT_EQ(dialog.list()->count(), 6);
    dialog.chooseRow(5); // a group of one: chosen at once
    ASSERT_TRUE(dialog.chosen());
    EXPECT_EQ(dialog.chosen()->id, "3");
}

TEST(PlanningDialogs, SongConfigurationReturnsKeyAndSequence)
{
    models::Song s = song("s", "Oceans", "Hillsong");
    s.key = "C#";
    s.content = "[Verse 1]\nG D\nYou call me out\n[Chorus]\nAnd I will call";
    // Spaces separate the sections here and also occur inside a name, yet the dialog must read
    // this as two entries, "Verse 1" and "Chorus", not three words.
    s.sequence = "Verse 1 Chorus";
    SongConfigurationDialog dialog(s, std::nullopt, nullptr);
    EXPECT_EQ(dialog.sequence(), (QStringList{"Verse 1", "Chorus"}));
    // One step up from C# is expected to read Db, the flat spelling of the same pitch, and not D.
    dialog.transpose(1);
    EXPECT_EQ(dialog.selectedKey(), "Db");
    // The sequence goes from Verse 1, Chorus to Verse 1, Chorus, Chorus; moving entry 2 to 0 gives
    // Chorus, Verse 1, Chorus; removing entry 2 leaves Chorus, Verse 1.
    dialog.addSection("Chorus");
    dialog.moveEntry(2, 0);
    dialog.removeEntry(2);
    EXPECT_EQ(dialog.result(), (QMap<QString, QString>{{"key", "Db"}, {"sequence", "Chorus|Verse 1"}}));
    // Section headings and the chord line "G D" are left out. The lyrics keep the order of the
    // song's content, even though the sequence now begins with the chorus.
    EXPECT_EQ(dialog.previewText(), "You call me out\nAnd I will call");
}

TEST(PlanningDialogs, SetlistPickerTabsSearchAndBadges)
{
    LocalSetlist one = LocalSetlist::create("Sunday");
    one.songIds = {"a"};
    models::Setlist mine;
    mine.id = "c1";
    mine.name = "Christmas";
    mine.userId = "me";
    mine.visibility = "public";
    models::Setlist theirs = mine;
    theirs.id = "c2";
    theirs.name = "Easter";
    theirs.userId = "other";
    theirs.visibility = "team";
    SetlistPickerDialog dialog({mine, theirs}, {one}, QString("me"));
    EXPECT_TRUE(dialog.showsLocal());
    EXPECT_EQ(dialog.rowNames(), QStringList{"Sunday"});
    EXPECT_EQ(dialog.badgesOfRow(0), QStringList{"1 song"});
    dialog.setShowLocal(false);
    // "Mine" appears because the setlist's user id equals the id given to the dialog. The other
    // setlist has the visibility "team", which is shown as "Private".
    EXPECT_EQ(dialog.badgesOfRow(0), (QStringList{"Public", "Mine"}));
    EXPECT_EQ(dialog.badgesOfRow(1), QStringList{"Private"});
    dialog.setQuery("zzz");
    EXPECT_EQ(dialog.emptyText(), "No matching setlists");
    SetlistPickerDialog empty({}, {}, std::nullopt);
    EXPECT_TRUE(empty.emptyText().startsWith("No setlists available."));
    // The search ignores case and replaces the earlier query. Row 0 then means the first row that
    // matches, so it is "Easter" and not "Christmas".
    dialog.setQuery("east");
    dialog.chooseRow(0);
    ASSERT_TRUE(dialog.chosen());
    // The choice is a variant of local and cloud setlists; std::get throws if it holds the other
    // kind.
    EXPECT_EQ(std::get<models::Setlist>(*dialog.chosen()).id, "c2");
}

TEST(PlanningDialogs, SongConfigurationShowsItsEmptySequenceAndWrapsTheSections)
{
    models::Song s = song("s", "Oceans", "Hillsong");
    // Seven headings and a single lyric line, with no stored sequence, so the dialog opens on its
    // empty state.
    s.content = "[Intro]\n[Verse 1]\n[Verse 2]\n[Chorus]\n[Bridge]\n[Tag]\n[Outro]\nWords";
    SongConfigurationDialog dialog(s, std::nullopt, nullptr);
    dialog.show();
    EXPECT_EQ(dialog.size(), QSize(750, 600));
    auto* empty = dialog.findChild<QWidget*>("emptySequence");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_TRUE(visibleTexts(empty).contains("No sequence yet"));
    EXPECT_TRUE(visibleTexts(empty).contains("Add sections from below"));
    auto* list = dialog.findChild<PlanRowList*>();
    // Converts the label's top edge into the list's coordinates, which makes it comparable with
    // the list's height.
    const int centre = empty->findChild<QLabel*>()->mapTo(list, QPoint(0, 0)).y();
    EXPECT_GT(centre, list->height() / 4); // centred in the list, not at its top
    // Seven outlined section buttons, wrapping onto more than one row in the right pane.
    auto buttons = dialog.findChild<QWidget*>("availableSections")->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 7);
    // Lets pending layout work finish before the button positions are compared.
    QCoreApplication::processEvents();
    EXPECT_GT(buttons.last()->y(), buttons.first()->y());
    EXPECT_EQ(dialog.findChildren<QFrame*>("divider").size(), 3); // between panes, above lyrics, above sections
    // Buttons follow the order of the headings, so index 3 is Chorus. The first added section also
    // removes the empty state.
    buttons[3]->click();
    EXPECT_FALSE(empty->isVisible());
    EXPECT_EQ(dialog.sequence(), QStringList{"Chorus"});
    EXPECT_EQ(dialog.previewText(), "Words");
}

TEST(PlanningDialogs, ADraggedRowIsRaisedOnADarkFramedCard)
{
    QWidget row;
    row.resize(200, 40);
    row.setStyleSheet("background: #FF0000;");
    int margin = 0;
    // The picture is larger than the row by the margin on each side, and the margin comes back
    // through the pointer. Pixels are addressed in device units, so each logical coordinate is
    // multiplied by the ratio.
    const QImage card = RowDragHandle::raisedCard(&row, QColor(38, 98, 217), &margin).toImage();
    EXPECT_GT(margin, 0);
    const qreal ratio = card.devicePixelRatio();
    EXPECT_EQ(card.width(), int((200 + 2 * margin) * ratio));
    EXPECT_EQ(qAlpha(card.pixel(0, 0)), 0); // the corner stays clear
    // The centre of the 200 by 40 row is at 100, 20, shifted by the margin. The frame is sampled
    // above it, on the row's top edge.
    const QColor middle = card.pixelColor(int((margin + 100) * ratio), int((margin + 20) * ratio));
    EXPECT_GT(middle.red(), 200); // the row itself
    const QColor edge = card.pixelColor(int((margin + 100) * ratio), int(margin * ratio));
    EXPECT_GT(edge.blue(), edge.red()); // the blue frame
}

TEST(PlanningDialogs, SongPickerWithoutLocalSongsShowsNoHeadersNorDivider)
{
    SongPickerDialog dialog({song("1", "Grace", "Hymnal")}, {});
    ASSERT_EQ(dialog.list()->count(), 1);
    EXPECT_TRUE(dialog.list()->item(0)->text().startsWith("Grace"));
    EXPECT_FALSE(dialog.findChild<QFrame*>("libraryDivider"));
}

QColor nameColour(QWidget* row)
{
    auto* name = row->findChild<QLabel*>("setlistName");
    // Style sheet colours reach the palette when the widget is polished; without this the default
    // colour could be read.
    name->ensurePolished();
    return name->palette().color(QPalette::WindowText);
}

TEST(PlanningDialogs, SetlistRowsLightUpInTheirAccentAndColourTheirBadges)
{
    LocalSetlist one = LocalSetlist::create("Sunday");
    models::Setlist mine;
    mine.id = "c1";
    mine.name = "Christmas";
    mine.userId = "me";
    mine.visibility = "public";
    models::Setlist theirs = mine;
    theirs.id = "c2";
    theirs.userId = "other";
    theirs.visibility = "private";
    SetlistPickerDialog dialog({mine, theirs}, {one}, QString("me"));
    dialog.show();
    EXPECT_EQ(dialog.findChild<QWidget*>("setlistContent")->size(), QSize(450, 400));
    // A function rather than a stored list, because switching tabs replaces the rows and old
    // pointers must not be reused.
    auto rows = [&] { return dialog.findChildren<QPushButton*>("setlistRow"); };
    ASSERT_EQ(rows().size(), 1);
    EXPECT_EQ(rows()[0]->findChild<QLabel*>("setlistTile")->size(), QSize(40, 40));
    EXPECT_EQ(nameColour(rows()[0]), QColor(0xFFEEEEEE));
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(rows()[0], &enter);
    EXPECT_EQ(nameColour(rows()[0]), QColor(0xFF4DB6AC)); // teal while hovered
    EXPECT_TRUE(rows()[0]->styleSheet().contains("#2A2A2A"));
    EXPECT_TRUE(rows()[0]->styleSheet().contains("rgba(77,182,172,0.5)"));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(rows()[0], &leave);
    EXPECT_EQ(nameColour(rows()[0]), QColor(0xFFEEEEEE));
    EXPECT_TRUE(rows()[0]->styleSheet().contains("#1A1A1A"));

    dialog.setShowLocal(false);
    // No events are processed after the switch, so the local row must already be out of the
    // dialog's child tree here; a row merely waiting for deletion would still be found and make
    // three.
    ASSERT_EQ(rows().size(), 2);
    auto badgeColours = [](QWidget* row) {
        QMap<QString, QColor> out;
        for (QLabel* badge : row->findChildren<QLabel*>("setlistBadge")) {
            badge->ensurePolished();
            out.insert(badge->text(), badge->palette().color(QPalette::WindowText));
        }
        return out;
    };
    const auto first = badgeColours(rows()[0]);
    EXPECT_EQ(first.value("Public"), QColor(0xFFFAFAFA));
    EXPECT_EQ(first.value("Mine"), QColor(0xFF66BB6A));
    EXPECT_EQ(badgeColours(rows()[1]).value("Private"), QColor(0xFF888888));
}

TEST(PlanningDialogs, ThePickersOpenOverADarkBarrier)
{
    QWidget window;
    window.resize(640, 480);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool seen = false;
    QSize covered;
    // Queued before pick() is called, because pick() blocks in the dialog's own event loop. The
    // timer fires inside that loop and inspects the window while the dialog is open.
    QTimer::singleShot(0, [&] {
        if (auto* barrier = window.findChild<QWidget*>("dialogBarrier")) {
            seen = barrier->isVisible();
            covered = barrier->size();
            const QImage picture = window.grab().toImage();
            // Black at 80 % over the window: about a fifth of the background's brightness.
            const QColor under = window.palette().color(QPalette::Window);
            // A fifth is what the barrier leaves; comparing with a quarter allows for rounding.
            // The sampled point is the middle of the window.
            EXPECT_LE(QColor(picture.pixel(320, 240)).red(), under.red() / 4);
        }
        // Kept outside the barrier check, so the dialog is closed even when no barrier is found;
        // otherwise pick() would not return.
        if (QWidget* modal = QApplication::activeModalWidget())
            static_cast<QDialog*>(modal)->reject();
    });
    EXPECT_FALSE(SetlistPickerDialog::pick({}, {}, std::nullopt, &window));
    EXPECT_TRUE(seen);
    EXPECT_EQ(covered, QSize(640, 480));
    EXPECT_FALSE(window.findChild<QWidget*>("dialogBarrier")); // gone with the dialog
}

TEST(PlanningDialogs, AReminderNeedsAMessage)
{
    const QString longer = "Advance notice: Sunday Service is coming up on Mar 9, 2026. Please prepare accordingly.";
    ReminderDialog dialog({"First", longer});
    dialog.show();
    // The first suggestion is selected from the start, so a message exists before anything is
    // clicked.
    EXPECT_EQ(dialog.message(), "First");
    // Each suggestion is shown whole, wrapped inside the 360 of the dialog; the picked one is tinted.
    auto rows = dialog.findChildren<QFrame*>("reminderOption");
    ASSERT_EQ(rows.size(), 2);
    EXPECT_LE(dialog.width(), 360);
    EXPECT_TRUE(visibleTexts(rows[1]).contains(longer));
    // The text stops before the alpha value, so the check depends on the tint's colour and not on
    // its strength.
    EXPECT_TRUE(rows[0]->styleSheet().contains("rgba(38,98,217"));
    EXPECT_FALSE(rows[1]->styleSheet().contains("rgba(38,98,217"));
    // Clicks 4 pixels from the right edge and from the top, to show that the row reacts near its
    // corner and not only on its text.
    QTest::mouseClick(rows[1], Qt::LeftButton, {}, QPoint(rows[1]->width() - 4, 4));
    EXPECT_EQ(dialog.message(), longer);
    EXPECT_TRUE(rows[1]->styleSheet().contains("rgba(38,98,217"));
    dialog.chooseSuggestion(0);
    EXPECT_EQ(dialog.message(), "First");
    dialog.chooseCustom("");
    dialog.send();
    // Rejected is also the result a QDialog has before it is finished, so this shows that send()
    // did not accept the empty message.
    EXPECT_EQ(dialog.result(), QDialog::Rejected); // still open, nothing sent
    dialog.chooseCustom("Bring your stands");
    dialog.send();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.message(), "Bring your stands");
}

} // namespace
