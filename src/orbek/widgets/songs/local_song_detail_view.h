#pragma once

#include "orbek/models/local_song.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QWidget>

class QLabel;
class QHBoxLayout;
class QVBoxLayout;

namespace orbek {

class FlowLayout;

class SongSheet;

// One local song in the songs library: a header (cover, title, artist, badges, songwriters; the
// actions "Copy", "Edit", "Reflow", "Delete"; a back button) over the song sheet.
class LocalSongDetailView : public QWidget
{
    Q_OBJECT
public:
    LocalSongDetailView(const LocalSong& song, SongsLibraryServices services, QWidget* parent = nullptr);

    const LocalSong& song() const { return m_song; }
    // The tab hands in the song again: another song (or new content) replaces the sheet's text.
    void setSong(const LocalSong& song);
    SongSheet* sheet() const { return m_sheet; }
    // The header's texts as shown: title, artist, badges, songwriters line.
    QStringList headerTexts() const;

    void copyLyrics();
    void editSong();
    void deleteSong();
    void showReflowEditor();

signals:
    void backRequested();
    void deleted();

private:
    void showSong();

    LocalSong m_song;
    SongsLibraryServices m_services;
    QLabel* m_cover;
    QLabel* m_title;
    QLabel* m_artist;
    QWidget* m_badges;
    FlowLayout* m_badgeLayout;
    QLabel* m_songwriters;
    SongSheet* m_sheet;
};

} // namespace orbek
