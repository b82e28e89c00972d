#pragma once

#include "models/artist.h"
#include "models/song.h"
#include "orbek/models/local_song.h"
#include "orbek/widgets/songs/songs_library_online.h"
#include "orbek/widgets/songs/songs_library_services.h"

#include <QPointer>
#include <QWidget>

#include <optional>

class QButtonGroup;
class QPushButton;
class QVBoxLayout;

namespace orbek {

class ModeSwitchHalf;
class SongTransfer;
class TabScreenFactory;

// The screen of a songs library tab ("songs_library" and "create_song"): a left column with the
// "Online" / "My Songs" switch and the sidebar of the current mode, and the main area with the view
// chosen there or an opened song's detail. The "Online" views come from SongsLibraryOnline.
// Ctrl+F opens the library command search. Nothing of the state outlives the screen.
class SongsLibraryTab : public QWidget
{
    Q_OBJECT
public:
    SongsLibraryTab(const QString& tabId, SongsLibraryServices services, QWidget* parent = nullptr);
    ~SongsLibraryTab() override;

    // Lets the tab host build this screen for the songs library tabs.
    static void registerWith(TabScreenFactory& factory);

    // The view index constants of the sidebars.
    enum LocalView
    {
        localSongs = 0,
        localAlbums = 1,
        localArtists = 2,
        localSetlists = 3
    };

    const QString& tabId() const { return m_tabId; }
    bool isLocalMode() const { return m_isLocalMode; }
    int selectedLocalIndex() const { return m_selectedLocalIndex; }
    int selectedOnlineIndex() const { return m_selectedOnlineIndex; }
    const std::optional<LocalSong>& selectedLocalSong() const { return m_selectedLocalSong; }
    const std::optional<models::Song>& selectedCloudSong() const { return m_selectedCloudSong; }
    const std::optional<models::Artist>& selectedCloudArtist() const { return m_selectedCloudArtist; }
    const QString& localSearchQuery() const { return m_localSearchQuery; }
    bool isCommandSearchOpen() const { return m_isCommandSearchOpen; }
    // What the main area shows now.
    QWidget* mainContent() const { return m_main; }
    QWidget* sidebar() const { return m_sidebar; }

    // The sidebar's actions and the callbacks the views get.
    void setLocalMode(bool local);
    void selectLocalIndex(int index);
    void selectOnlineIndex(int index);
    void onSongTap(const models::Song& song);
    void onArtistTap(const models::Artist& artist);
    void onBackFromDetail();
    void onLocalSongTap(const LocalSong& song);
    void onViewAllArtists();
    void onSeeAll(const QString& section);
    void onLocalSongDeleted();

    // Ctrl+F: the command search over online songs, local songs and online artists.
    void openCommandSearch();

    // Local songs to and from files.
    void exportSingleSong(const LocalSong& song);
    void exportAllSongs();
    void importSongs();

    // The sidebar's create buttons of the local views.
    void createLocalSong();
    void createLocalAlbum();
    void createLocalArtist();

    void showSuccessToast(const QString& message);
    void showFailureToast(const QString& title, const QString& message);

signals:
    // An import or export finished (its toast, if the tab still shows, is up).
    void transferFinished();

private:
    void rebuild();
    void rebuildSidebar();
    void rebuildMain();
    QWidget* buildMainContent();
    QWidget* buildOnlineView();
    OnlineLibraryCallbacks onlineCallbacks();

    QString m_tabId;
    SongsLibraryServices m_services;
    SongTransfer* m_transfer;

    int m_selectedOnlineIndex = 0;
    std::optional<models::Song> m_selectedCloudSong;
    std::optional<models::Artist> m_selectedCloudArtist;
    bool m_isCommandSearchOpen = false;
    bool m_isLocalMode = false;
    int m_selectedLocalIndex = 0;
    std::optional<LocalSong> m_selectedLocalSong;
    QString m_localSearchQuery;

    ModeSwitchHalf* m_onlineHalf;
    ModeSwitchHalf* m_localHalf;
    QWidget* m_sidebar;
    QVBoxLayout* m_sidebarLayout;
    QVBoxLayout* m_mainLayout;
    QPointer<QWidget> m_main;
};

} // namespace orbek
