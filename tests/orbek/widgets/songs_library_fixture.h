/*
 * Gives widget tests a song library in a temporary folder, with helpers to drive widgets and
 * dialogs. The fixture builds its stores on that folder, starts their loading and waits for it, so
 * a test begins with a loaded library. Calls that return futures go through await. A dialog that
 * blocks its caller is answered by whenModal, which has to be set up before the dialog opens.
 */
#pragma once

#include "common/prefs.h"
#include "orbek/services/arrangement_service.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include "support/temp_env.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace orbek::test {

// A local library on a temporary folder, loaded, with its own section colours.
struct SongsLibraryFixture
{
    // Declared first: members are built in this order and destroyed in reverse, so the folder
    // exists before the stores take paths in it and goes after them.
    QTemporaryDir dir;
    Prefs prefs{dir.filePath(QStringLiteral("prefs.ini"))};
    ArrangementService arrangement{prefs};
    LocalSongsState songs{dir.filePath(QStringLiteral("Songs"))};
    LocalAlbumsState albums{dir.filePath(QStringLiteral("Albums"))};
    LocalArtistsState artists{dir.filePath(QStringLiteral("Artists"))};
    LocalSetlistsState setlists{dir.filePath(QStringLiteral("Setlists")), songs};

    SongsLibraryFixture()
    {
        QList<QFuture<void>> loads{songs.init(), albums.init(), artists.init(), setlists.init()};
        for (QFuture<void>& load : loads)
            EXPECT_TRUE(waitUntil([&] { return load.isFinished(); }));
    }

    SongsLibraryServices services() { return SongsLibraryServices{songs, albums, artists, setlists, arrangement}; }

    template <typename T> T await(QFuture<T> future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        return future.result();
    }
    // QFuture<void> has no value to hand back, so this overload only waits.
    void await(QFuture<void> future)
    {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }));
        future.waitForFinished();
    }

    LocalSong addSong(const QString& title, const QString& artist = {}, const QString& content = {},
                      const QString& key = QStringLiteral("C"))
    {
        return await(songs.createSong({.title = title, .artist = artist, .content = content, .key = key}));
    }
};

// Runs action on the next modal dialog (the top one, with the given object name when one is
// given) once it shows; its exec() returns when the action closes it.
inline void whenModal(std::function<void(QWidget*)> action, const QString& objectName = {})
{
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, action, objectName] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible() || (!objectName.isEmpty() && modal->objectName() != objectName))
            return;
        // Stopped before action runs, because action may spin an event loop of its own and the
        // next tick would call it again. deleteLater, not delete: this lambda is running inside
        // the timer's own signal.
        timer->stop();
        timer->deleteLater();
        action(modal);
    });
    timer->start();
}

inline QPushButton* buttonWithText(QWidget* root, const QString& text)
{
    for (QPushButton* button : root->findChildren<QPushButton*>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

inline void clickButton(QWidget* root, const QString& text)
{
    QPushButton* button = buttonWithText(root, text);
    // A failed assertion leaves only this helper; the calling test goes on.
    ASSERT_NE(button, nullptr) << text.toStdString();
    button->click();
}

inline QString labelText(QWidget* root, const QString& objectName)
{
    auto* label = root->findChild<QLabel*>(objectName);
    return label ? label->text() : QString();
}

} // namespace orbek::test
