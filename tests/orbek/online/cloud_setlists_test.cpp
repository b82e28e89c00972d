// The cloud setlists screen over the backend double: create, add, reorder (with a failure that is
// reported and undone on screen), remove, and another member's public setlist.

#include "online_fixture.h"

#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/hover_grow_slot.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/setlist_dialogs.h"
#include "orbek/widgets/songs/online/setlist_view.h"
#include "support/xvfb.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLineEdit>
#include <QPointer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QGraphicsEffect>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gmock/gmock.h>

using namespace orbek;
using namespace orbek::test;
using testing::Contains;

namespace {

// Registered during static initialisation, because GoogleTest wants global environments before
// RUN_ALL_TESTS. GoogleTest takes ownership, so nothing here deletes the object, and the variable
// exists just to force the call.
[[maybe_unused]] ::testing::Environment* const postgres = ::testing::AddGlobalTestEnvironment(new PgEnvironment);

// Reduces songs to their titles so that the order on screen compares directly with storedOrder().
// The fixture's original "Amazing Grace" and its "Live" version share a title, so two lists that
// differ just by swapping those two compare equal.
QStringList titles(const QList<models::Song>& songs)
{
    QStringList out;
    for (const models::Song& s : songs)
        out << s.title;
    return out;
}

class CloudSetlistsTest : public OnlineFixture
{
protected:
    // Reads the order straight from the database, past the view and the client's held state, so a
    // test can tell a change that was stored from one that is merely shown. A setlist without
    // songs gives an empty list, so callers that use first() need a setlist with rows.
    QStringList storedOrder(const QString& setlistId)
    {
        QStringList out;
        for (const Json& row : backend.query("select s.title from setlist_songs ss join songs s on s.id = ss.song_id "
                                             "where ss.setlist_id = $1 order by ss.\"order\"",
                                             {setlistId}))
            out << QString::fromStdString(row["title"].get<std::string>());
        return out;
    }
};

} // namespace

TEST_F(CloudSetlistsTest, CreateAddReorderAndUndoAFailedReorder)
{
    signIn("max@example.org", "pw-max");
    SetlistView view(context());
    view.resize(1100, 800);
    view.show();
    // No setlist held: the view loads them once, showing the skeleton meanwhile.
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelTexts(&view).contains("Create a setlist to get started"); }));
    EXPECT_THAT(labelTexts(&view), Contains("0 setlists"));

    view.showCreateDialog();
    auto* form = view.findChild<SetlistFormDialog*>();
    ASSERT_TRUE(form);
    // Three spaces count as blank: the dialog stays open and the test goes on with the same form.
    // The next try shows the trimming: " Sunday " is stored as "Sunday", and a description of
    // spaces ends up as no value.
    form->nameField()->setText("   ");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    EXPECT_TRUE(form->isVisible()) << "a blank name creates nothing";
    form->nameField()->setText(" Sunday ");
    form->descriptionField()->setPlainText("   ");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    // A successful create also opens the new setlist. Both conditions are needed, since the "No
    // songs" text below means something just after the load of its songs has ended.
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.selectedSetlist().has_value() && !view.isLoadingSongs(); }));
    const QString id = view.selectedSetlist()->id;
    EXPECT_EQ(view.selectedSetlist()->name, "Sunday");
    EXPECT_FALSE(view.selectedSetlist()->description);
    EXPECT_THAT(labelTexts(&view), Contains("No songs in this setlist"));
    ASSERT_TRUE(button(&view, "addSongsEmpty"));

    // The add dialog offers original songs not in the setlist; versions sit under their song.
    QTest::mouseClick(button(&view, "addSongsEmpty"), Qt::LeftButton);
    auto* add = view.findChild<CloudAddSongsDialog*>();
    ASSERT_TRUE(add);
    EXPECT_FALSE(add->addButton()->isEnabled());
    // The fixture inserts seven songs: "Amazing Grace", its "Live" version and five others. The
    // version is folded under its original, which leaves six lines.
    EXPECT_EQ(add->shownLines().size(), 6);
    // An entry: its mark, a 36 x 36 picture (the song icon on a dark tile without one), the title over the
    // artist and a badge at the right.
    const QRect firstRow = add->list()->visualItemRect(add->list()->item(0));
    EXPECT_EQ(firstRow.height(), 48);
    // visualItemRect() gives viewport coordinates, so the viewport is what gets grabbed. The
    // sample is one pixel, 41 to the right of the row's left edge and at half its height, where
    // the dark tile must show.
    EXPECT_EQ(add->list()->viewport()->grab().toImage().pixelColor(firstRow.left() + 41, firstRow.center().y()),
              QColor(0x27, 0x27, 0x2A));
    // The taps also fix the order of the songs added. The selection runs "Live" version, Doxology,
    // Be Thou My Vision, original, and the stored order further down must match it, with "Amazing
    // Grace" at both ends.
    add->tapEntry(grace1);
    EXPECT_TRUE(add->selectedIds().isEmpty()) << "an entry with versions only expands";
    EXPECT_THAT(add->shownLines(), Contains("  Original (G)"));
    EXPECT_THAT(add->shownLines(), Contains("  Live (A)"));
    add->tapSubRow(graceLive);
    add->tapEntry(others.at(2)); // Doxology
    add->tapEntry(others.at(0)); // Be Thou My Vision
    add->tapSubRow(grace1);
    EXPECT_EQ(add->addButton()->text(), "Add (4)");
    EXPECT_EQ(add->countLabel()->text(), "4 songs selected");
    // Holds the add back for 150 ms. Without the delay the run could be over before isAdding() and
    // the disabled button are looked at.
    backend.delayNextRequests(150, 1, "setlist_songs");
    QTest::mouseClick(add->addButton(), Qt::LeftButton);
    EXPECT_TRUE(view.isAdding());
    // button() returns null for a hidden button, so its presence is asserted before it is
    // dereferenced.
    ASSERT_TRUE(button(&view, "addSongsEmpty"));
    EXPECT_FALSE(button(&view, "addSongsEmpty")->isEnabled()) << "no second run while one is going";
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.setlistSongs().size() == 4 && !view.isAdding(); }));
    EXPECT_EQ(storedOrder(id), (QStringList{"Amazing Grace", "Doxology", "Be Thou My Vision", "Amazing Grace"}));
    EXPECT_THAT(labelTexts(&view), Contains("4 songs"));

    // Editing: the header follows a stored change; a change the backend refuses is reported and undone.
    view.showEditDialog();
    auto* edit = view.findChild<SetlistFormDialog*>();
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->nameField()->text(), "Sunday");
    edit->nameField()->setText("Sunday AM");
    edit->setVisibility("public");
    QTest::mouseClick(edit->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.selectedSetlist()->name == "Sunday AM"; }));
    EXPECT_THAT(labelTexts(&view), Contains("PUBLIC"));
    // findChild() returns the first match, so a closed form still waiting for its deletion could
    // be picked up instead of the one opened next. Settling first lets that deletion happen.
    settle();
    view.showEditDialog();
    edit = view.findChild<SetlistFormDialog*>();
    ASSERT_TRUE(edit);
    edit->nameField()->setText("Lost");
    // Set right before the click so that the save is the request that uses up the single failure.
    // The path names the setlists table; requests for setlist_songs do not contain it.
    backend.failNextRequests(1, "rest/v1/setlists");
    QTest::mouseClick(edit->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Looked up again at each poll, because the toast may not exist yet or an earlier one may
        // still be there. The title tells which message it is.
        auto* toast = view.window()->findChild<Toast*>();
        return toast && toast->title() == "Setlist Not Saved";
    }));
    // The held setlist and the header label are checked separately: undoing one without the other
    // would leave the screen and the data apart.
    EXPECT_EQ(view.selectedSetlist()->name, "Sunday AM");
    EXPECT_THAT(labelTexts(&view), Contains("Sunday AM"));

    // Dragging the first song below the last: one call writes every position.
    backend.clearRequests();
    // The second argument is a gap between rows, counted before the song is taken out. With four
    // songs, 4 is the gap after the last one: [Grace, Doxology, Vision, Grace] becomes [Doxology,
    // Vision, Grace, Grace].
    view.moveSong(0, 4);
    // Compared without waiting, as the view moves the row at once and does not hold it back for
    // the backend's answer. The wait below therefore polls the database, not the screen.
    EXPECT_EQ(titles(view.setlistSongs()),
              (QStringList{"Doxology", "Be Thou My Vision", "Amazing Grace", "Amazing Grace"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedOrder(id).first() == "Doxology"; }));
    // The request log was cleared just before the move, so this counts calls made for that move
    // alone. One write per row would also give the right order but not this count.
    int reorders = 0;
    for (const auto& request : backend.requests())
        reorders += request.path.contains("reorder_setlist_songs") ? 1 : 0;
    EXPECT_EQ(reorders, 1);

    // The database fails in the middle of the next reorder: nothing of it stays, the failure is shown and
    // the stored order comes back on screen.
    const QStringList stored = titles(view.setlistSongs());
    // One row is already updated when the failure strikes, so the stored order can come out
    // unchanged just if the whole call is rolled back.
    backend.failDatabaseWrites("setlist_songs", 1, "UPDATE"); // the second row written fails the call
    view.moveSong(2, 0);
    EXPECT_EQ(titles(view.setlistSongs()).first(), "Amazing Grace") << "moved at once";
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* toast = view.window()->findChild<Toast*>();
        return toast && toast->title() == "Reorder Failed";
    }));
    // A wait of its own, since the toast may appear before the old order is back in the view.
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(view.setlistSongs()) == stored; }));
    EXPECT_EQ(storedOrder(id), stored);

    // A failed removal keeps the row; a good one drops it.
    const QString first = view.setlistSongs().first().id;
    backend.failNextRequests(1, "setlist_songs");
    view.removeSong(first);
    // A failed removal leaves the row count at 4, which gives nothing to wait for on screen. The
    // toast marks the moment when the failure has been handled. The second attempt succeeds
    // because just one failure was ordered.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* toast = view.window()->findChild<Toast*>();
        return toast && toast->title() == "Song Not Removed";
    }));
    EXPECT_EQ(view.setlistSongs().size(), 4);
    view.removeSong(first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.setlistSongs().size() == 3; }));
    EXPECT_EQ(storedOrder(id).size(), 3);

    // The owner's remove button fades in with the pointer over its row and out again, then takes no clicks;
    // the header's visibility badge is letter-spaced and its mosaic carries a shadow.
    settle();
    auto* row = view.findChild<HoverPiece*>("setlistSongRow");
    ASSERT_TRUE(row);
    auto* remove = row->findChild<QPushButton*>("removeSong");
    ASSERT_TRUE(remove);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(remove->graphicsEffect());
    ASSERT_TRUE(fade);
    EXPECT_FALSE(remove->isVisible());
    // The enter and leave events are built by hand and sent directly, so the result does not
    // depend on where the real pointer is.
    QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
    QApplication::sendEvent(row, &enter);
    EXPECT_TRUE(remove->isVisible());
    // sendEvent() returns before the event loop runs again, so the fade has begun but cannot have
    // finished. The same holds after the leave event, when the button must still be visible.
    EXPECT_LT(fade->opacity(), 1.0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return qFuzzyCompare(fade->opacity(), 1.0); }, 1000));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(row, &leave);
    EXPECT_TRUE(remove->isVisible()) << "still fading out";
    // At the end of the fade the button is hidden, not merely transparent; a widget with zero
    // opacity would still receive clicks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !remove->isVisible(); }, 1000));
    auto* badge = view.findChild<QLabel*>("visibilityBadge");
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text(), "PUBLIC");
    EXPECT_GT(badge->font().letterSpacing(), 0);
    ASSERT_TRUE(view.findChild<QWidget*>("coverMosaic"));
    EXPECT_TRUE(view.findChild<QWidget*>("coverMosaic")->graphicsEffect());

    // A press on a row's handle readies that row for dragging (the view drags selected rows only); a press
    // elsewhere on a row readies nothing.
    auto* songList = view.findChild<QListWidget*>("setlistSongs");
    ASSERT_TRUE(songList);
    auto* handle = songList->findChild<QLabel*>("dragHandle");
    ASSERT_TRUE(handle);
    // Each press is followed by its release before the next press, so no button is left held
    // between the two cases.
    QTest::mousePress(handle, Qt::LeftButton, {}, handle->rect().center());
    EXPECT_TRUE(songList->dragEnabled());
    EXPECT_EQ(songList->selectedItems().size(), 1);
    QTest::mouseRelease(handle, Qt::LeftButton, {}, handle->rect().center());
    auto* rowTitle = songList->findChild<QLabel*>("rowTitle");
    ASSERT_TRUE(rowTitle);
    QTest::mousePress(rowTitle, Qt::LeftButton, {}, rowTitle->rect().center());
    // The press on the handle left dragging enabled and one row selected. A press on the title
    // must take both back, or the next drag could start from any part of the row.
    EXPECT_FALSE(songList->dragEnabled());
    EXPECT_TRUE(songList->selectedItems().isEmpty());
    QTest::mouseRelease(rowTitle, Qt::LeftButton, {}, rowTitle->rect().center());

    // Back to the grid: the card of the new setlist, with its covers fetched once.
    view.backToGrid();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.hasCovers(id); }));
    // The count label has its own singular: "1 setlist" here, against "0 setlists" at the start of
    // the test.
    EXPECT_THAT(labelTexts(&view), Contains("1 setlist"));

    // A delete the backend fails is reported and the card stays.
    backend.failNextRequests(1, "rest/v1/setlists");
    {
        // Must exist before confirmDelete() opens its dialog, since its timer presses the button
        // from inside the dialog's event loop. The block ends its life right after, so later
        // dialogs are left alone.
        DialogAnswerer confirm;
        view.confirmDelete(view.filteredSetlists().first());
    }
    ASSERT_TRUE(QTest::qWaitFor([&] {
        auto* toast = view.window()->findChild<Toast*>();
        return toast && toast->title() == "Setlist Not Deleted";
    }));
    EXPECT_EQ(view.filteredSetlists().size(), 1);
    // The card alone could be a stale copy; the row in the database shows that the setlist itself
    // survived.
    EXPECT_EQ(backend.query("select id from setlists where id = $1", {id}).size(), 1u);
}

TEST_F(CloudSetlistsTest, AnotherMembersPublicSetlistOpensWithoutOwnerControls)
{
    // The setlists go in before signIn(), which fetches them into the client's state. Three are
    // made, and the filter checks below expect Max to see two of them: his own and Lea's public
    // one.
    const QString leasPublic = insert("insert into setlists (name, user_id, organization_id, visibility) values "
                                      "('Lea public', '" +
                                      lea + "', '" + grace + "', 'public') returning id");
    insert("insert into setlists (name, user_id, organization_id, visibility) values ('Lea private', '" + lea + "', '" +
           grace + "', 'private') returning id");
    // No visibility is given, so the column's default applies.
    const QString mine = insert("insert into setlists (name, user_id, organization_id) values ('Max own', '" + max +
                                "', '" + grace + "') returning id");
    backend.exec("insert into setlist_songs (setlist_id, song_id, \"order\") values ($1, $2, 0)", {leasPublic, grace1});
    signIn("max@example.org", "pw-max");

    SetlistView view(context());
    view.resize(1100, 800);
    view.show();
    // Sorted by name, so the checks do not depend on the order in which the view lists its
    // setlists.
    const auto names = [&] {
        QStringList out;
        for (const models::Setlist& s : view.filteredSetlists())
            out << s.name;
        out.sort();
        return out;
    };
    // The filter starts with both kinds; index 1 keeps the user's own setlists and index 2 those
    // shared by others. The test stays on index 2, so the one card hovered next and the first()
    // taken later are both "Lea public".
    EXPECT_EQ(names(), (QStringList{"Lea public", "Max own"}));
    view.setFilterIndex(1);
    EXPECT_EQ(names(), (QStringList{"Max own"}));
    view.setFilterIndex(2);
    EXPECT_EQ(names(), (QStringList{"Lea public"}));

    // Hovered, a card grows to 103 % about its centre, gains a primary border and its round badge; another
    // member's setlist offers no delete button.
    // The grid is built again when the covers arrive: wait for the card that stays.
    QTest::qWait(300);
    settle();
    // A QPointer turns null if a rebuild of the grid deletes the card, so the wait below can test
    // it instead of touching a dead widget.
    QPointer<HoverPiece> card = view.findChild<HoverPiece*>("setlistCard");
    ASSERT_TRUE(card);
    // The width check waits for the layout: the size taken next is the base for the growth and
    // must be the final resting size.
    ASSERT_TRUE(QTest::qWaitFor([&] { return card && card->isVisible() && card->width() > 100; }));
    const QSize rest = card->size();
    const QPoint centre = card->mapTo(&view, card->rect().center());
    // A pixel on the left edge at half height lies on the border. It is kept from before the
    // hover, to compare its lightness afterwards.
    const QColor restEdge = card->grab().toImage().pixelColor(0, card->height() / 2);
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
    QApplication::sendEvent(card, &enter);
    auto* slot = qobject_cast<HoverGrowSlot*>(card->parentWidget());
    ASSERT_TRUE(slot);
    ASSERT_TRUE(QTest::qWaitFor([&] { return slot->progress() == 1.0; }, 2000));
    // A card 200 wide, for example, must reach 206. One pixel of tolerance covers rounding to
    // whole pixels, and the centre gets the same allowance below.
    EXPECT_NEAR(card->width(), rest.width() * 1.03, 1);
    EXPECT_NEAR(card->height(), rest.height() * 1.03, 1);
    EXPECT_LE((card->mapTo(&view, card->rect().center()) - centre).manhattanLength(), 1);
    EXPECT_TRUE(view.findChild<QWidget*>("setlistHoverBadge")->isVisible());
    // Searches the whole view, hidden widgets included, so the delete button must not have been
    // built at all.
    EXPECT_FALSE(view.findChild<QPushButton*>("deleteSetlist"));
    EXPECT_GT(card->grab().toImage().pixelColor(0, card->height() / 2).lightness(), restEdge.lightness());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(card, &leave);
    ASSERT_TRUE(QTest::qWaitFor([&] { return card->size() == rest; }, 2000));
    EXPECT_FALSE(view.findChild<QWidget*>("setlistHoverBadge")->isVisible());

    // A copy, because it is used again after the view has moved to other pages and back.
    const models::Setlist shared = view.filteredSetlists().first();
    view.openDetail(shared);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoadingSongs(); }));
    EXPECT_EQ(view.setlistSongs().size(), 1);
    EXPECT_FALSE(button(&view, "addSongs"));
    EXPECT_FALSE(button(&view, "editSetlist"));
    ASSERT_TRUE(view.songList());
    EXPECT_EQ(view.songList()->dragDropMode(), QAbstractItemView::NoDragDrop);
    // Owners' remove buttons are hidden until the pointer is over the row, so a check for visible
    // ones would pass for an owner too. Requiring that none exist is what tells the two cases
    // apart.
    EXPECT_TRUE(view.findChildren<QPushButton*>("removeSong").isEmpty());
    EXPECT_THAT(labelTexts(&view), Contains("PUBLIC"));
    EXPECT_THAT(labelTexts(&view), Contains("1 song"));

    // Even a client that tries: the backend keeps Lea's order and songs.
    backend.exec("insert into setlist_songs (setlist_id, song_id, \"order\") values ($1, $2, 1)",
                 {leasPublic, others.first()});
    // Called on the state directly, since the view offers Max no control for it. The ids are the
    // stored order reversed, so an accepted call would show in storedOrder().
    EXPECT_FALSE(resultOf(state->reorderSetlistSongs(leasPublic, {others.first(), grace1})));
    EXPECT_FALSE(resultOf(state->removeSongFromSetlist(leasPublic, grace1)));
    EXPECT_EQ(storedOrder(leasPublic), (QStringList{"Amazing Grace", "Be Thou My Vision"}));

    // Songs that arrive for a setlist no longer shown are dropped.
    view.backToGrid();
    // The 300 ms delay is meant for the first of the two loads. The second setlist is opened at
    // once, so its songs arrive first and the answer for the shared one comes late.
    backend.delayNextRequests(300, 1, "setlist_songs");
    view.openDetail(shared);
    // Taken from the state, because the view's filter still hides Max's own setlists. It was
    // inserted before signIn(), so the search finds it.
    const models::Setlist own = *std::find_if(state->setlists().begin(), state->setlists().end(),
                                              [&](const models::Setlist& s) { return s.id == mine; });
    view.openDetail(own);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !view.isLoadingSongs(); }));
    // 400 ms outlasts the 300 ms delay, so the late answer has come in before the checks. The
    // shared setlist has songs and this one has none: a single row here would belong to the wrong
    // setlist.
    QTest::qWait(400);
    EXPECT_EQ(view.selectedSetlist()->id, mine);
    EXPECT_TRUE(view.setlistSongs().isEmpty());
    EXPECT_TRUE(button(&view, "addSongsEmpty")) << "the owner's empty setlist offers \"Add Songs\"";
}

TEST_F(CloudSetlistsTest, CreatingWithoutAnAccountOrOrganisationWarns)
{
    // There is no signIn() in this test, so the view runs with a connected client but no user.
    SetlistView view(context());
    view.resize(900, 700);
    view.show();
    view.showCreateDialog();
    // Looked up without a wait: the warning must be up by the time showCreateDialog() returns.
    auto* toast = view.window()->findChild<Toast*>();
    ASSERT_TRUE(toast);
    EXPECT_EQ(toast->kind(), Toast::Kind::warning);
    EXPECT_EQ(toast->title(), "Login Required");
    EXPECT_EQ(toast->subtitle(), "Please login to your account first to create setlists.");
    EXPECT_FALSE(view.findChild<SetlistFormDialog*>()) << "no dialog";
}

TEST_F(CloudSetlistsTest, WhileTheFirstSetlistsLoadTheGridShowsPlaceholderCards)
{
    signIn("max@example.org", "pw-max");
    // Ordered after signIn(), which fetches setlists itself and would otherwise use up the delay.
    // It thus falls on the view's own first load and keeps the placeholders up long enough to be
    // inspected.
    backend.delayNextRequests(400, 1, "rest/v1/setlists");
    SetlistView view(context());
    view.resize(1100, 800);
    view.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.findChild<QWidget*>("setlistSkeleton") != nullptr; }));
    const QList<QWidget*> placeholders = view.findChildren<QWidget*>("setlistPlaceholder");
    ASSERT_EQ(placeholders.size(), 6);
    for (QWidget* placeholder : placeholders) {
        EXPECT_EQ(placeholder->findChildren<QWidget*>("placeholderCover").size(), 1);
        EXPECT_EQ(placeholder->findChildren<QWidget*>("placeholderBar").size(), 2) << "a name bar and a line bar";
    }
    ASSERT_TRUE(QTest::qWaitFor([&] { return labelTexts(&view).contains("Create a setlist to get started"); }));
    // findChild() also finds hidden widgets, so the skeleton has to be gone from the view, not
    // just hidden. labelTexts() has already let pending deletions run.
    EXPECT_FALSE(view.findChild<QWidget*>("setlistSkeleton"));
}

// Drag and drop needs a real window system (the offscreen platform drags nothing): outside X the test
// runs itself again under a private Xvfb.
TEST_F(CloudSetlistsTest, DraggingARowByItsHandleInARealWindowMovesItsSong)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        if (!Xvfb::available())
            GTEST_SKIP() << "Xvfb is not installed";
        // Declared before the child process, so it is destroyed after it and the display outlives
        // the program drawing on it.
        Xvfb xvfb({QStringLiteral("1280x1024x24")});
        ASSERT_TRUE(xvfb.start()) << xvfb.errorString().toStdString();
        QProcess child;
        child.setProcessEnvironment(xvfb.environment());
        child.setProcessChannelMode(QProcess::MergedChannels);
        // The filter repeats this test's own name and must change along with it; a filter that
        // matches nothing runs no test.
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=CloudSetlistsTest.DraggingARowByItsHandleInARealWindowMovesItsSong")});
        ASSERT_TRUE(child.waitForFinished(120000));
        const QString out = QString::fromLocal8Bit(child.readAll());
        EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
        // The exit code is not enough: a run that skips the test, or finds none, also ends with 0.
        // The summary line shows that one test really passed.
        EXPECT_TRUE(out.contains("[  PASSED  ] 1 test")) << out.toStdString();
        return;
    }

    signIn("max@example.org", "pw-max");
    SetlistView view(context());
    view.resize(900, 700);
    view.show();
    // The pointer events further down go to the native window, which has to be on screen before it
    // can take part in a drag.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.showCreateDialog();
    auto* form = view.findChild<SetlistFormDialog*>();
    ASSERT_TRUE(form);
    form->nameField()->setText("Drag");
    QTest::mouseClick(form->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.selectedSetlist().has_value() && !view.isLoadingSongs(); }));
    const QString id = view.selectedSetlist()->id;
    settle();
    ASSERT_TRUE(button(&view, "addSongsEmpty"));
    QTest::mouseClick(button(&view, "addSongsEmpty"), Qt::LeftButton);
    auto* add = view.findChild<CloudAddSongsDialog*>();
    ASSERT_TRUE(add);
    // Three songs with different titles, so comparing titles identifies the order without doubt.
    for (int i = 0; i < 3; ++i)
        add->tapEntry(others.at(i));
    QTest::mouseClick(add->addButton(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.setlistSongs().size() == 3 && !view.isAdding(); }));
    settle();
    QTest::qWait(100);

    auto* songList = view.findChild<QListWidget*>("setlistSongs");
    ASSERT_TRUE(songList);
    QWidget* viewport = songList->viewport();
    QLabel* firstHandle = nullptr;
    // findChildren() follows the object tree, which need not match the order on screen. The
    // topmost handle is found by comparing y positions in the viewport.
    for (QLabel* h : songList->findChildren<QLabel*>("dragHandle"))
        if (!firstHandle || h->mapTo(viewport, QPoint()).y() < firstHandle->mapTo(viewport, QPoint()).y())
            firstHandle = h;
    ASSERT_TRUE(firstHandle);
    QWindow* window = view.window()->windowHandle();
    ASSERT_TRUE(window);
    const QStringList before = titles(view.setlistSongs());
    // Both end points are in window coordinates, because the events are sent to the QWindow rather
    // than to a widget; that way they pass through the window system input that a running drag
    // listens to.
    const QPoint from = firstHandle->mapTo(view.window(), firstHandle->rect().center());
    const QRect last = songList->visualItemRect(songList->item(songList->count() - 1));
    // Three pixels above the lower edge of the last row, so the drop counts as below that row and
    // not on it or above it.
    const QPoint to = viewport->mapTo(view.window(), QPoint(last.center().x(), last.bottom() - 3));
    QTest::mousePress(window, Qt::LeftButton, {}, from);
    // Once the drag runs it owns the event loop: the moves and the drop come from a timer.
    QTimer::singleShot(100, [&] {
        // Ten steps of a tenth of the way each: over 100 pixels, step 3 is at 30 and step 10
        // exactly at the target. The short waits let the drag handle each move before the next
        // one.
        for (int step = 1; step <= 10; ++step) {
            QTest::mouseMove(window, from + (to - from) * step / 10);
            QTest::qWait(20);
        }
        QTest::mouseRelease(window, Qt::LeftButton, {}, to);
    });
    // The two moves lie on either side of Qt's default start distance of 10 pixels: 4 is too short
    // to begin a drag, 20 is enough. The timer is set before them because the second may not
    // return until the drop.
    QTest::mouseMove(window, from + QPoint(0, 4));  // arms the drag
    QTest::mouseMove(window, from + QPoint(0, 20)); // starts it
    // The first song goes to the end and the others move up: [A, B, C] becomes [B, C, A].
    QStringList expected = before;
    expected.append(expected.takeFirst());
    ASSERT_TRUE(QTest::qWaitFor([&] { return titles(view.setlistSongs()) == expected; }, 3000))
        << titles(view.setlistSongs()).join(", ").toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] { return storedOrder(id) == expected; }, 3000));
}
