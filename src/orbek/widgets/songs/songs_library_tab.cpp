/*
 * Drives the songs library screen from a small set of state: the mode, one selected index per
 * mode, and an optional opened song or artist. Handlers change that state first and then call
 * rebuild(), or rebuildMain() when the sidebar stays as it is; both discard the old widgets and
 * build new ones from the state. The views report back through callbacks or queued signals that
 * end in the same handlers. Work that goes on after an editor, the palette or a transfer checks a
 * QPointer to the tab first, since the tab may be gone by then.
 */
#include "orbek/widgets/songs/songs_library_tab.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/services/song_transfer.h"
#include "orbek/widgets/shell/file_dialogs.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/create_local_album_dialog.h"
#include "orbek/widgets/songs/create_local_artist_dialog.h"
#include "orbek/widgets/songs/create_local_song_dialog.h"
#include "orbek/widgets/songs/library_command_search.h"
#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/local_library_list_view.h"
#include "orbek/widgets/songs/local_setlist_view.h"
#include "orbek/widgets/songs/local_song_detail_view.h"
#include "orbek/widgets/songs/mode_switch_half.h"
#include "orbek/widgets/tabs/tab_screen_factory.h"

#include <QApplication>
#include <QDebug>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace orbek {

namespace {

const QColor kLocalAccent(library_dialogs::kTeal);
// QColor ignores the alpha byte of a plain QRgb value, so this is the opaque colour #FAFAFA.
const QColor kOnlineAccent(0xFFFAFAFA);

struct SidebarEntry
{
    QString label;
    // Ends the button's object name: "local_songs" gives "sidebar_local_songs". The label can
    // change without touching that name.
    QString key;
};

// The position in this list is the online index handed to selectOnlineIndex() and on to the view
// builder. Code below relies on fixed positions: 1 is Popular, 2 is Trending and 5 is Artist, so
// reordering the entries means changing onSeeAll(), onArtistTap(), onViewAllArtists() and
// buildOnlineView() too.
const QList<SidebarEntry>& onlineEntries()
{
    static const QList<SidebarEntry> entries{
        {QStringLiteral("Browse"), QStringLiteral("browse")},
        {QStringLiteral("Popular"), QStringLiteral("popular")},
        {QStringLiteral("Trending"), QStringLiteral("trending")},
        {QStringLiteral("Setlist"), QStringLiteral("setlist")},
        {QStringLiteral("Album"), QStringLiteral("album")},
        {QStringLiteral("Artist"), QStringLiteral("artist")},
    };
    return entries;
}

// The order must match the LocalView enum, because the loop position is compared with its
// constants: entry 3, Setlists, is localSetlists.
const QList<SidebarEntry>& localEntries()
{
    static const QList<SidebarEntry> entries{
        {QStringLiteral("Songs"), QStringLiteral("local_songs")},
        {QStringLiteral("Albums"), QStringLiteral("local_albums")},
        {QStringLiteral("Artists"), QStringLiteral("local_artists")},
        {QStringLiteral("Setlists"), QStringLiteral("local_setlists")},
    };
    return entries;
}

// The buttons share no button group, so Qt does not keep them exclusive. The checked state comes
// from the selected index when the sidebar is built, and the rebuild after a click puts it right,
// also when the click unchecked the entry that was already selected.
QPushButton* sidebarEntry(const QString& label, const QString& key, bool selected, QWidget* parent)
{
    auto* button = new QPushButton(label, parent);
    button->setObjectName(QStringLiteral("sidebar_") + key);
    button->setCheckable(true);
    button->setChecked(selected);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 7px 12px; border: none;"
                                         " border-radius: 6px; color: #D4D4D8; background: transparent; }"
                                         "QPushButton:checked { background: #27272A; color: #FAFAFA;"
                                         " font-weight: 600; }"
                                         "QPushButton:hover:!checked { background: #18181B; }"));
    return button;
}

QLabel* groupTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QStringLiteral("sidebarGroupTitle"));
    label->setStyleSheet(QStringLiteral("color: #71717A; font-size: 11px; font-weight: 600; padding: 8px 12px 4px;"));
    return label;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(QStringLiteral("color: #27272A;"));
    return line;
}

} // namespace

// The services struct is copied, but it holds references, so the stores must outlive the tab.
// m_transfer is a child of the tab and serves the exports only; importSongs() makes its own.
SongsLibraryTab::SongsLibraryTab(const QString& tabId, SongsLibraryServices services, QWidget* parent)
    : QWidget(parent), m_tabId(tabId), m_services(services), m_transfer(new SongTransfer(services.songs, {}, this))
{
    setObjectName(QStringLiteral("songsLibraryTab"));
    // The tab must be able to hold the focus itself: the Ctrl+F shortcuts below work only while
    // the focus is on the tab or on one of its children.
    setFocusPolicy(Qt::StrongFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QFrame(this);
    left->setObjectName(QStringLiteral("songsLibraryLeft"));
    left->setFixedWidth(250);
    left->setStyleSheet(QStringLiteral("#songsLibraryLeft { border-right: 1px solid #27272A; }"));
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(10, 10, 10, 10);
    leftLayout->setSpacing(8);

    auto* strip = new QFrame(left);
    strip->setObjectName(QStringLiteral("modeSwitch"));
    strip->setStyleSheet(QStringLiteral("#modeSwitch { background: #0F0F11; border-radius: 8px; }"));
    auto* stripLayout = new QHBoxLayout(strip);
    stripLayout->setContentsMargins(3, 3, 3, 3);
    stripLayout->setSpacing(3);
    m_onlineHalf = new ModeSwitchHalf(QStringLiteral("☁  Online"), kOnlineAccent, strip);
    m_onlineHalf->setObjectName(QStringLiteral("modeOnline"));
    m_localHalf = new ModeSwitchHalf(QStringLiteral("♪  My Songs"), kLocalAccent, strip);
    m_localHalf->setObjectName(QStringLiteral("modeLocal"));
    // Equal stretch gives both halves the same width, whatever the length of their labels.
    for (QPushButton* half : {m_onlineHalf, m_localHalf})
        stripLayout->addWidget(half, 1);
    leftLayout->addWidget(strip);
    connect(m_onlineHalf, &QPushButton::clicked, this, [this] { setLocalMode(false); });
    connect(m_localHalf, &QPushButton::clicked, this, [this] { setLocalMode(true); });

    m_sidebar = new QWidget(left);
    m_sidebar->setObjectName(QStringLiteral("songsLibrarySidebar"));
    m_sidebarLayout = new QVBoxLayout(m_sidebar);
    m_sidebarLayout->setContentsMargins(0, 0, 0, 0);
    m_sidebarLayout->setSpacing(2);
    leftLayout->addWidget(m_sidebar);
    // The stretch takes the spare height, so the sidebar stays at the top however few entries it
    // has.
    leftLayout->addStretch(1);
    row->addWidget(left);

    auto* mainHost = new QWidget(this);
    mainHost->setObjectName(QStringLiteral("songsLibraryMain"));
    // Holds one widget at a time, the current m_main. rebuildMain() finds the host again through
    // this layout's parent widget.
    m_mainLayout = new QVBoxLayout(mainHost);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(mainHost, 1);

    // A held key does not open a second palette; Ctrl+F works wherever the focus is in the tab, and
    // Shift or Alt held with it make no difference.
    for (const Qt::KeyboardModifiers extra :
         {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::AltModifier),
          Qt::ShiftModifier | Qt::AltModifier}) {
        // A key sequence matches its modifiers exactly, so each combination needs a shortcut of
        // its own: Ctrl+F, Ctrl+Shift+F, Ctrl+Alt+F and Ctrl+Shift+Alt+F.
        auto* find = new QShortcut(QKeySequence(QKeyCombination(Qt::ControlModifier | extra, Qt::Key_F)), this);
        find->setContext(Qt::WidgetWithChildrenShortcut);
        find->setAutoRepeat(false);
        connect(find, &QShortcut::activated, this, &SongsLibraryTab::openCommandSearch);
    }

    // The lists follow the stores themselves; the detail keeps its own song. The online sidebar's
    // create buttons follow the signed-in user.
    if (m_services.cloud)
        connect(m_services.cloud, &CloudState::sessionChanged, this, [this] {
            // Only the online sidebar depends on the user. In local mode nothing is done, since
            // switching to Online rebuilds the sidebar and asks for the rights again. The main
            // area is left alone, so an opened page stays.
            if (!m_isLocalMode)
                rebuildSidebar();
        });

    // Needs both mode halves and both layouts, so it comes after all of them are made.
    rebuild();
    setFocus();
}

SongsLibraryTab::~SongsLibraryTab() = default;

void SongsLibraryTab::registerWith(TabScreenFactory& factory)
{
    // The lambda captures nothing and fetches the services when a tab is built, not when the
    // builder is registered. The new screen belongs to the parent passed in.
    factory.setSongsLibraryBuilder([](const QString& tabId, QWidget* parent) -> QWidget* {
        return new SongsLibraryTab(tabId, SongsLibraryServices::fromInstances(), parent);
    });
}

// Needed whenever the mode or a selected index changes, because the switch and the sidebar mark
// depend on them. Opening or closing a song detail within the same view needs only rebuildMain().
void SongsLibraryTab::rebuild()
{
    m_onlineHalf->setActive(!m_isLocalMode);
    m_localHalf->setActive(m_isLocalMode);
    rebuildSidebar();
    rebuildMain();
}

void SongsLibraryTab::rebuildSidebar()
{
    // The old entries leave the tab at once; they are deleted once the click that got here returns.
    while (QLayoutItem* item = m_sidebarLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->setParent(nullptr);
            widget->deleteLater();
        }
        // Taking an item out of the layout passes its ownership to this loop. Deleting the item
        // does not delete the widget it wraps, which is why the widget is handled separately
        // above.
        delete item;
    }
    if (!m_isLocalMode) {
        m_sidebarLayout->addWidget(groupTitle(QStringLiteral("Discovery"), m_sidebar));
        for (int i = 0; i < onlineEntries().size(); ++i) {
            const SidebarEntry& entry = onlineEntries().at(i);
            QPushButton* button = sidebarEntry(entry.label, entry.key, i == m_selectedOnlineIndex, m_sidebar);
            connect(button, &QPushButton::clicked, this, [this, i] { selectOnlineIndex(i); });
            m_sidebarLayout->addWidget(button);
        }
        // Both conditions are read at build time, which is why a session change has to rebuild the
        // sidebar.
        if (m_services.cloud && m_services.cloud->isSuperAdmin()) {
            m_sidebarLayout->addWidget(divider(m_sidebar));
            struct Create
            {
                QString label;
                // A pointer to a member, not a copy of the opener: it is looked up in the
                // SongsLibraryOnline instance at the click, so an opener installed after the
                // sidebar was built still works.
                SongsLibraryOnline::EditorOpener SongsLibraryOnline::*opener;
                QString message;
                std::function<void(CloudState&)> fetch;
            };
            const QList<Create> creates{
                {QStringLiteral("Create Song"), &SongsLibraryOnline::createSong,
                 QStringLiteral("Song created successfully."), [](CloudState& c) { c.fetchSongs(); }},
                {QStringLiteral("Create Album"), &SongsLibraryOnline::createAlbum,
                 QStringLiteral("Album created successfully."), [](CloudState& c) { c.fetchAlbums(); }},
                {QStringLiteral("Create Artist/Band"), &SongsLibraryOnline::createArtist,
                 QStringLiteral("Artist created successfully."), [](CloudState& c) { c.fetchArtists(); }},
            };
            // Only the first button gets the primary style; the others are outlined.
            bool first = true;
            for (const Create& create : creates) {
                QPushButton* button = first ? library_dialogs::primaryButton(create.label, m_sidebar)
                                            : library_dialogs::outlineButton(create.label, m_sidebar);
                first = false;
                connect(button, &QPushButton::clicked, this, [this, create] {
                    const SongsLibraryOnline::EditorOpener& open = SongsLibraryOnline::instance().*create.opener;
                    // Without an installed opener the button does nothing.
                    if (!open)
                        return;
                    QPointer<SongsLibraryTab> self(this);
                    // Copied to a local before the editor opens, because the members can't be read
                    // afterwards if the tab was destroyed meanwhile.
                    CloudState* cloud = m_services.cloud;
                    if (!open(this))
                        return;
                    // A created song is fetched even when the tab is gone, while albums and
                    // artists are fetched only if it still exists. The test compares the label
                    // text, so renaming the "Create Song" button would change this rule.
                    if (cloud && (self || create.label == QStringLiteral("Create Song")))
                        create.fetch(*cloud);
                    if (self)
                        showSuccessToast(create.message);
                });
                m_sidebarLayout->addWidget(button);
            }
        }
        // Ends the online sidebar; what follows is for local mode only.
        return;
    }

    m_sidebarLayout->addWidget(groupTitle(QStringLiteral("Library"), m_sidebar));
    for (int i = 0; i < localEntries().size(); ++i) {
        const SidebarEntry& entry = localEntries().at(i);
        QPushButton* button = sidebarEntry(entry.label, entry.key, i == m_selectedLocalIndex, m_sidebar);
        connect(button, &QPushButton::clicked, this, [this, i] { selectLocalIndex(i); });
        m_sidebarLayout->addWidget(button);
    }
    // The setlists entry gets neither a divider nor a create button here.
    if (m_selectedLocalIndex == localSetlists)
        return;
    m_sidebarLayout->addWidget(divider(m_sidebar));
    if (m_selectedLocalIndex == localSongs) {
        QPushButton* create = library_dialogs::primaryButton(QStringLiteral("Create Song"), m_sidebar);
        create->setObjectName(QStringLiteral("sidebarCreateSong"));
        connect(create, &QPushButton::clicked, this, &SongsLibraryTab::createLocalSong);
        m_sidebarLayout->addWidget(create);
        auto* pair = new QWidget(m_sidebar);
        auto* pairLayout = new QHBoxLayout(pair);
        pairLayout->setContentsMargins(0, 0, 0, 0);
        QPushButton* import = library_dialogs::outlineButton(QStringLiteral("⭳ Import"), pair);
        import->setObjectName(QStringLiteral("sidebarImport"));
        QPushButton* exportAll = library_dialogs::outlineButton(QStringLiteral("⭱ Export"), pair);
        exportAll->setObjectName(QStringLiteral("sidebarExport"));
        pairLayout->addWidget(import, 1);
        pairLayout->addWidget(exportAll, 1);
        connect(import, &QPushButton::clicked, this, &SongsLibraryTab::importSongs);
        connect(exportAll, &QPushButton::clicked, this, &SongsLibraryTab::exportAllSongs);
        m_sidebarLayout->addWidget(pair);
    } else if (m_selectedLocalIndex == localAlbums) {
        QPushButton* create = library_dialogs::primaryButton(QStringLiteral("Create Album"), m_sidebar);
        create->setObjectName(QStringLiteral("sidebarCreateAlbum"));
        connect(create, &QPushButton::clicked, this, &SongsLibraryTab::createLocalAlbum);
        m_sidebarLayout->addWidget(create);
    } else {
        QPushButton* create = library_dialogs::primaryButton(QStringLiteral("Create Artist/Band"), m_sidebar);
        create->setObjectName(QStringLiteral("sidebarCreateArtist"));
        connect(create, &QPushButton::clicked, this, &SongsLibraryTab::createLocalArtist);
        m_sidebarLayout->addWidget(create);
    }
}

// Replaces the main view with one built from the current state. m_main is a QPointer, so it is
// null on the first call and also if the view was deleted elsewhere, and the removal is then
// skipped.
void SongsLibraryTab::rebuildMain()
{
    if (m_main) {
        m_mainLayout->removeWidget(m_main);
        m_main->hide();
        m_main->setParent(nullptr);
        // Deletion waits for the event loop because the old view may still be running: a list's
        // song hook calls onLocalSongTap() directly, which ends up here before the list's own code
        // has returned.
        m_main->deleteLater();
    }
    m_main = buildMainContent();
    m_main->setParent(m_mainLayout->parentWidget());
    m_mainLayout->addWidget(m_main);
    // Changing a widget's parent hides it, so it has to be shown explicitly.
    m_main->show();
    // The tab keeps the keyboard focus (so Ctrl+F reaches it) when the widget that had it is gone.
    QWidget* focused = QApplication::focusWidget();
    // Takes the focus when nothing has it, when it is outside the tab, or when its holder was
    // hidden. If the tab itself has the focus, isAncestorOf() is false as well, and the call then
    // changes nothing.
    if (!focused || !isAncestorOf(focused) || focused->isHidden())
        setFocus();
}

// The members are filled by position: song, artist, back, view all artists, see all. Each callback
// holds a QPointer, so calling it after the tab is gone does nothing.
OnlineLibraryCallbacks SongsLibraryTab::onlineCallbacks()
{
    QPointer<SongsLibraryTab> self(this);
    return OnlineLibraryCallbacks{
        [self](const models::Song& song) {
            if (self)
                self->onSongTap(song);
        },
        [self](const models::Artist& artist) {
            if (self)
                self->onArtistTap(artist);
        },
        [self] {
            if (self)
                self->onBackFromDetail();
        },
        [self] {
            if (self)
                self->onViewAllArtists();
        },
        [self](const QString& section) {
            if (self)
                self->onSeeAll(section);
        },
    };
}

// Picks the view by precedence: an opened local song, then an opened cloud song, then the list of
// the current mode. A song detail therefore doesn't depend on the mode: a cloud song chosen in the
// palette during local mode shows its detail beside the local sidebar, and going back returns to
// the local list. The result is never null and has no parent yet; rebuildMain() adopts it.
QWidget* SongsLibraryTab::buildMainContent()
{
    QPointer<SongsLibraryTab> self(this);
    if (m_selectedLocalSong) {
        auto* detail = new LocalSongDetailView(*m_selectedLocalSong, m_services, nullptr);
        // Queued, because the slot replaces this very view: the signal's emission has to return
        // before that happens.
        connect(detail, &LocalSongDetailView::backRequested, this, &SongsLibraryTab::onBackFromDetail,
                Qt::QueuedConnection);
        connect(detail, &LocalSongDetailView::deleted, this, &SongsLibraryTab::onLocalSongDeleted,
                Qt::QueuedConnection);
        return detail;
    }
    if (m_selectedCloudSong) {
        const SongsLibraryOnline& online = SongsLibraryOnline::instance();
        if (online.songDetailBuilder) {
            if (QWidget* detail = online.songDetailBuilder(*m_selectedCloudSong, onlineCallbacks().onBack, nullptr))
                return detail;
        }
        // Stands in when there is no builder or it returns null, since the caller uses the result
        // unchecked.
        return new QWidget;
    }
    if (m_isLocalMode) {
        // Setlists have their own view; the three other entries share the list view below.
        if (m_selectedLocalIndex == localSetlists) {
            auto* view = new LocalSetlistView(m_services, nullptr);
            connect(view, &LocalSetlistView::songTapped, this, &SongsLibraryTab::onLocalSongTap, Qt::QueuedConnection);
            return view;
        }
        // The search text lives in the tab because the list is thrown away at each rebuild. With
        // "blues" typed, opening a song and going back builds a new list that reads "blues" again.
        // Songs, albums and artists share this one string, and changing the sidebar entry does not
        // clear it.
        LocalListHooks hooks{
            [self] { return self ? self->m_localSearchQuery : QString(); },
            [self](const QString& query) {
                if (self)
                    self->m_localSearchQuery = query;
            },
            [self](const LocalSong& song) {
                if (self)
                    self->onLocalSongTap(song);
            },
            [self](const LocalSong& song) {
                if (self)
                    self->exportSingleSong(song);
            },
            [self] {
                if (self)
                    CreateLocalSongDialog::open(self, self->m_services);
            },
            [self](const QString& message) {
                if (self)
                    self->showSuccessToast(message);
            },
            [self](const QString& message) {
                if (self)
                    self->showFailureToast(QStringLiteral("Error"), message);
            },
        };
        // Index 1 gives albums and 2 gives artists. Setlists returned earlier, so what remains is
        // songs.
        const LocalListKind kind = m_selectedLocalIndex == localAlbums    ? LocalListKind::albums
                                   : m_selectedLocalIndex == localArtists ? LocalListKind::artists
                                                                          : LocalListKind::songs;
        return new LocalLibraryListView(kind, m_services, std::move(hooks), nullptr);
    }
    return buildOnlineView();
}

QWidget* SongsLibraryTab::buildOnlineView()
{
    const SongsLibraryOnline& online = SongsLibraryOnline::instance();
    // Only the six positions of onlineEntries() reach the builder. Another index, a builder that
    // isn't set or a null result gives the empty placeholder.
    if (online.viewBuilder && m_selectedOnlineIndex >= 0 && m_selectedOnlineIndex <= 5) {
        // The artist is passed on for the Artist entry alone. One left over from an earlier visit
        // is thus ignored on index 0 to 4, and index 5 without an artist passes an empty optional.
        const std::optional<models::Artist> artist =
            m_selectedOnlineIndex == 5 ? m_selectedCloudArtist : std::optional<models::Artist>();
        if (QWidget* view = online.viewBuilder(m_selectedOnlineIndex, artist, onlineCallbacks(), nullptr))
            return view;
    }
    auto* empty = new QWidget;
    empty->setObjectName(QStringLiteral("onlineEmpty"));
    return empty;
}

// Clears what was opened on the side being left and keeps both indices, so switching back marks
// the same sidebar entry as before. What is open on the side being entered is kept: a cloud song
// opened from the palette in local mode stays open when the user switches to Online.
void SongsLibraryTab::setLocalMode(bool local)
{
    m_isLocalMode = local;
    if (local) {
        m_selectedCloudSong.reset();
        m_selectedCloudArtist.reset();
    } else {
        m_selectedLocalSong.reset();
    }
    rebuild();
}

void SongsLibraryTab::selectLocalIndex(int index)
{
    m_selectedLocalIndex = index;
    m_selectedLocalSong.reset();
    rebuild();
}

void SongsLibraryTab::selectOnlineIndex(int index)
{
    m_selectedOnlineIndex = index;
    m_selectedCloudSong.reset();
    m_selectedCloudArtist.reset();
    rebuild();
}

void SongsLibraryTab::onSongTap(const models::Song& song)
{
    m_selectedCloudSong = song;
    // The local song has to go, because buildMainContent() would show it ahead of the cloud song.
    m_selectedLocalSong.reset();
    rebuildMain();
}

void SongsLibraryTab::onArtistTap(const models::Artist& artist)
{
    // Index 5 is the one position for which buildOnlineView() passes the artist on. The sidebar
    // mark can move with it, hence the full rebuild.
    m_selectedOnlineIndex = 5;
    m_selectedCloudArtist = artist;
    m_selectedCloudSong.reset();
    m_selectedLocalSong.reset();
    rebuild();
}

// Leaves the index and the artist as they are, so going back from a song opened on an artist's
// page in online mode returns to that page and not to the list of artists.
void SongsLibraryTab::onBackFromDetail()
{
    m_selectedCloudSong.reset();
    m_selectedLocalSong.reset();
    rebuildMain();
}

void SongsLibraryTab::onLocalSongTap(const LocalSong& song)
{
    m_selectedLocalSong = song;
    m_selectedCloudSong.reset();
    rebuildMain();
}

void SongsLibraryTab::onViewAllArtists()
{
    m_selectedOnlineIndex = 5;
    m_selectedCloudSong.reset();
    // With index 5 and no artist, the builder gets an empty optional instead of the artist opened
    // before.
    m_selectedCloudArtist.reset();
    rebuild();
}

void SongsLibraryTab::onSeeAll(const QString& section)
{
    // "Popular" gives 1, "Trending" gives 2, and any other section falls back to 0, Browse. The
    // names must match what the online views send, letter for letter.
    m_selectedOnlineIndex = section == QStringLiteral("Popular") ? 1 : section == QStringLiteral("Trending") ? 2 : 0;
    m_selectedCloudSong.reset();
    rebuild();
}

void SongsLibraryTab::onLocalSongDeleted()
{
    m_selectedLocalSong.reset();
    rebuildMain();
}

// Runs the palette as a modal dialog and applies the choice only after it has closed. The palette
// gets the lists as they are at opening time, and without a cloud state it offers local songs
// only.
void SongsLibraryTab::openCommandSearch()
{
    if (m_isCommandSearchOpen)
        return;
    m_isCommandSearchOpen = true;
    QList<models::Song> online;
    QList<models::Artist> artists;
    if (m_services.cloud) {
        for (const models::Song& song : m_services.cloud->songs()) {
            // Songs with a parent id are left out: of three songs where one has a parent, two are
            // offered.
            if (!song.parentSongId)
                online.append(song);
        }
        artists = m_services.cloud->artists();
    }
    QPointer<SongsLibraryTab> self(this);
    QPointer<LibraryCommandSearch> palette = new LibraryCommandSearch(online, m_services.songs.songs(), artists, this);
    palette->exec();
    // exec() runs its own event loop, in which the tab can be destroyed, and the palette with it
    // as its child. No member may be touched then.
    if (!self || !palette)
        return;
    // Copied out before the palette is deleted, because the branches below point into this copy.
    const LibraryCommandSearch::Choice choice = palette->choice();
    delete palette.data();
    m_isCommandSearchOpen = false;
    // If the choice holds none of the three types, no branch runs and the screen stays as it was.
    if (const auto* song = std::get_if<models::Song>(&choice)) {
        onSongTap(*song);
    } else if (const auto* local = std::get_if<LocalSong>(&choice)) {
        // Only the mode changes: an artist page the tab opened stays for the Online side.
        m_isLocalMode = true;
        m_selectedLocalSong = *local;
        m_selectedCloudSong.reset();
        rebuild();
    } else if (const auto* artist = std::get_if<models::Artist>(&choice)) {
        onArtistTap(*artist);
    }
}

void SongsLibraryTab::exportSingleSong(const LocalSong& song)
{
    // The song's own file name is the suggestion, and an empty path means that the user cancelled.
    const QString path = FileDialogs::instance().saveFile(this, QStringLiteral("Export Song"),
                                                          QStringLiteral("Songs (*.zpsong)"), song.filename());
    if (path.isEmpty())
        return;
    QPointer<SongsLibraryTab> self(this);
    // The export finishes later, so the callback keeps its own copy of the song: the reference
    // passed in may belong to a list that has been replaced by then.
    whenDone(
        this, m_transfer->exportSong(song, path),
        [self, song] {
            const TransferMessage message = SongTransfer::songExported(song);
            if (self) {
                Toast::show(self, Toast::Kind::success, message.title, message.text);
                // Sent after the toast, on success and failure alike, so a listener finds the
                // toast already up.
                emit self->transferFinished();
            }
        },
        [self](const std::exception_ptr& error) {
            const TransferMessage message =
                SongTransfer::exportFailed(userMessageOf(error, QStringLiteral("The file could not be written.")));
            if (self) {
                Toast::show(self, Toast::Kind::failure, message.title, message.text);
                emit self->transferFinished();
            }
        });
}

void SongsLibraryTab::exportAllSongs()
{
    // With no songs there is nothing to archive, so the file dialog doesn't open at all.
    if (m_services.songs.songs().isEmpty())
        return;
    const QString path = FileDialogs::instance().saveFile(
        this, QStringLiteral("Export All Songs"), QStringLiteral("ZIP archives (*.zip)"), SongTransfer::archiveName);
    if (path.isEmpty())
        return;
    QPointer<SongsLibraryTab> self(this);
    whenDone(
        this, m_transfer->exportAll(path),
        [self](int count) {
            const TransferMessage message = SongTransfer::allExported(count);
            if (self) {
                Toast::show(self, Toast::Kind::success, message.title, message.text);
                emit self->transferFinished();
            }
        },
        [self](const std::exception_ptr& error) {
            const TransferMessage message =
                SongTransfer::exportFailed(userMessageOf(error, QStringLiteral("The archive could not be written.")));
            if (self) {
                Toast::show(self, Toast::Kind::failure, message.title, message.text);
                emit self->transferFinished();
            }
        });
}

void SongsLibraryTab::importSongs()
{
    const QStringList paths = FileDialogs::instance().openFiles(this, QStringLiteral("Import Songs"),
                                                                QStringLiteral("Songs (*.zpsong *.zip)"));
    if (paths.isEmpty())
        return;
    QPointer<SongsLibraryTab> self(this);
    // The import belongs to the song store, not to the tab: leaving the tab lets it finish (only
    // its toast is left out).
    auto* transfer = new SongTransfer(m_services.songs, {}, &m_services.songs);
    const QFuture<SongImportResult> importing = transfer->importFiles(paths);
    // The clean-up is tied to the transfer and not to the tab, so it also runs after the tab has
    // closed. deleteLater() lets the callback return before its own context object goes away.
    whenFinished(transfer, importing, [transfer](const QFuture<SongImportResult>&) { transfer->deleteLater(); });
    whenDone(
        this, importing,
        [self](const SongImportResult& result) {
            const TransferMessage message = SongTransfer::imported(result);
            if (self) {
                // Counts as failed only when nothing came in: 0 imported and 2 failed shows a
                // failure, 3 imported and 1 failed a success. With both at 0 the toast is of the
                // success kind as well.
                const bool failed = result.imported == 0 && result.failed > 0;
                Toast::show(self, failed ? Toast::Kind::failure : Toast::Kind::success, message.title, message.text);
                emit self->transferFinished();
            }
        },
        [self](const std::exception_ptr&) {
            if (self)
                emit self->transferFinished();
        });
}

void SongsLibraryTab::createLocalSong()
{
    QPointer<SongsLibraryTab> self(this);
    // The order matters: the dialog runs first, and only then is the tab checked, since it may
    // have closed in the meantime. No rebuild is needed, because the list follows the store.
    if (CreateLocalSongDialog::open(this, m_services) && self)
        showSuccessToast(QStringLiteral("Song created successfully."));
}

void SongsLibraryTab::createLocalAlbum()
{
    QPointer<SongsLibraryTab> self(this);
    if (CreateLocalAlbumDialog::open(this, m_services) && self)
        showSuccessToast(QStringLiteral("Album created successfully."));
}

void SongsLibraryTab::createLocalArtist()
{
    QPointer<SongsLibraryTab> self(this);
    if (CreateLocalArtistDialog::open(this, m_services) && self)
        showSuccessToast(QStringLiteral("Artist created successfully."));
}

// The title is fixed here, while the transfers call Toast directly because their TransferMessage
// brings its own title.
void SongsLibraryTab::showSuccessToast(const QString& message)
{
    Toast::show(this, Toast::Kind::success, QStringLiteral("Success"), message);
}

// The caller chooses the title; the local list's failure hook passes "Error".
void SongsLibraryTab::showFailureToast(const QString& title, const QString& message)
{
    Toast::show(this, Toast::Kind::failure, title, message);
}

} // namespace orbek
