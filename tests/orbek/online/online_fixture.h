/*
 * Gives each test its own backend double, filled with two users, an organisation and a small
 * library, and a client connected to it. SetUp() builds this in order of dependency, but signs
 * nobody in; a test calls signIn() when it needs a user and held data, then hands context() to the
 * view under test. The free helpers read the widget tree after flushing queued events, so widgets
 * about to be deleted are not mistaken for current ones. DialogAnswerer covers modal dialogs,
 * which would otherwise block the test.
 */
#pragma once
// The online library screens over the backend double: Grace, where Lea is a library administrator
// and Max a plain member (both may use the program), with a small shared library and setlists of both.

#include "orbek/services/arrangement_service.h"
#include "orbek/services/custom_font_service.h"
#include "orbek/widgets/songs/online/online_context.h"
#include "orbek/widgets/songs/online/online_image_cache.h"
#include "support/cloud_fixture.h"
#include "support/pg_harness.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace orbek::test {

// Answers the modal message and confirmation dialogs that open while it lives: records their texts,
// presses "Delete" on confirmations when told to, "OK" on messages.
class DialogAnswerer : public QObject
{
public:
    // Polls every 20 ms, because a modal dialog blocks its caller but its event loop still runs
    // timers. Create it before the call that opens the dialog.
    explicit DialogAnswerer(bool confirm = true) : m_confirm(confirm)
    {
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            const QString name = dialog->objectName();
            // Other modal dialogs, such as forms, are left open for the test to handle.
            if (name != QLatin1String("messageDialog") && name != QLatin1String("confirmDeleteDialog"))
                return;
            // Recorded as "title: text" before the dialog is closed. A dialog without the label is
            // still answered, but leaves no entry.
            if (auto* label = dialog->findChild<QLabel*>("messageText"))
                texts << dialog->windowTitle() + QStringLiteral(": ") + label->text();
            // A false m_confirm affects confirmations alone; messages are accepted either way.
            if (name == QLatin1String("confirmDeleteDialog") && !m_confirm)
                dialog->reject();
            else
                dialog->accept();
        });
        m_timer.start();
    }
    QStringList texts;

private:
    bool m_confirm;
    QTimer m_timer;
};

class OnlineFixture : public ::testing::Test, public CloudFixture
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so tests can use the pointers
    // without checking them.
    void SetUp() override
    {
        QString problem;
        ASSERT_TRUE(backend.start(&problem)) << problem.toStdString();
        lea = backend.createUser("lea@example.org", "pw-lea", {"Lea Admin"});
        max = backend.createUser("max@example.org", "pw-max", {"Max Member"});
        backend.addLibraryAdmin("lea@example.org");
        grace = backend.createOrganization("Grace", lea);
        backend.addMember(lea, grace, {{}, "admin", {}, true});
        backend.addMember(max, grace, {{}, "member", {"Multimedia"}, false});

        hillside = insert("insert into artists (name, type) values ('Hillside', 'Band/Group') returning id");
        choir = insert("insert into artists (name, type, avatar_url) values ('City Choir', 'Choir', "
                       "'http://127.0.0.1:9/none.png') returning id");
        album = insert("insert into albums (name, artist_id, release_year) values ('Alive Again', '" + hillside +
                       "', 2021) returning id");
        grace1 = song("Amazing Grace", "G", hillside, album);
        // The parent_song_id makes this a version of grace1 rather than a song of its own.
        graceLive = insert("insert into songs (title, artist, key, content, artist_id, parent_song_id, version_name) "
                           "values ('Amazing Grace', 'Hillside', 'A', '[Verse]\nA\nAmazing grace', '" +
                           hillside + "', '" + grace1 + "', 'Live') returning id");
        // Tests pick these by index, with 0 for "Be Thou My Vision" and 2 for "Doxology", so new
        // titles belong at the end.
        for (const char* title : {"Be Thou My Vision", "Cornerstone", "Doxology", "Everlasting", "Forever"})
            others << song(title, "D", choir, {});

        prefs = std::make_unique<Prefs>(dir.filePath("prefs.ini"));
        // The client has its own list of administrators beside the backend's; both name Lea, so
        // the two sides agree.
        prefs->setString(CloudState::kAdminEmailsKey, "lea@example.org");
        connectClient(backend, *prefs, store, settings, client);
        state = std::make_unique<CloudState>(*client, *prefs);
        arrangements = std::make_unique<ArrangementService>(*prefs);
        fonts = std::make_unique<CustomFontService>(*prefs, dir.filePath("fonts"));
        images = std::make_unique<OnlineImageCache>();
    }

    // The statement must end in "returning id", as the id is read from the row it gives back.
    QString insert(const QString& sql)
    {
        return QString::fromStdString(backend.queryOne(sql)["id"].get<std::string>());
    }

    // An empty albumId becomes an SQL null. The texts are placed inside quoted literals, so they
    // must not contain a single quote. For "Doxology" in D the content is three lines: "[Verse]",
    // "D" and "Doxology line".
    QString song(const QString& title, const QString& key, const QString& artistId, const QString& albumId)
    {
        return insert("insert into songs (title, artist, key, content, artist_id, album_id, copyright) values ('" +
                      title + "', 'Someone', '" + key + "', '[Verse]\n" + key + "\n" + title + " line', '" + artistId +
                      "', " + (albumId.isEmpty() ? QString("null") : "'" + albumId + "'") +
                      ", 'Public Domain') returning id");
    }

    // Signs in and loads the library as the program does at sign-in.
    void signIn(const QString& email, const QString& password)
    {
        // A failed assertion leaves this helper, not the calling test.
        ASSERT_TRUE(resultOf(state->login(email, password)));
        resultOf(state->fetchSongs());
        resultOf(state->fetchAlbums());
        resultOf(state->fetchArtists());
        resultOf(state->fetchSetlists());
    }

    // Dereferences what SetUp() created, so it cannot be used earlier.
    OnlineContext context() { return {*state, *client, *arrangements, *fonts, *images}; }

    std::unique_ptr<ArrangementService> arrangements;
    std::unique_ptr<CustomFontService> fonts;
    std::unique_ptr<OnlineImageCache> images;
    QString lea, max, grace, hillside, choir, album, grace1, graceLive;
    QStringList others;
};

// Lets queued shows and deletions of rebuilt pieces happen.
inline void settle()
{
    // Handling one batch can queue more, such as a layout pass after a deletion, hence several
    // rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        // Asked for by type, because processEvents() does not deliver deferred deletions posted at
        // the current loop level.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The texts of the visible labels under a widget.
inline QStringList labelTexts(const QWidget* root)
{
    settle();
    QStringList out;
    for (const QLabel* label : root->findChildren<QLabel*>()) {
        // Visibility is judged relative to the window, so a label on a hidden page is left out
        // even if it was not hidden itself.
        if (label->isVisibleTo(root->window()))
            out << label->text();
    }
    return out;
}

// Returns the first visible match, or null if there is none, so tests can also use it to show that
// an action is not offered.
inline QPushButton* button(const QWidget* root, const QString& objectName)
{
    settle();
    for (QPushButton* b : root->findChildren<QPushButton*>(objectName)) {
        if (b->isVisibleTo(root->window()))
            return b;
    }
    return nullptr;
}

} // namespace orbek::test
