/*
 * Shows either a grid of artists or the detail page of one artist with a songs tab and an albums
 * tab. Two fields steer it: m_artist is what the owner set through the constructor or setArtist,
 * and m_selectedArtist is what is on screen, which taps on cards and the back button also change.
 * Search input, tab changes, selections and changes in the cloud state all end in rebuild, which
 * replaces the body below the fixed grid head. Editing and deleting run a dialog first, then wait
 * for the cloud and come back through selectArtist.
 */
#include "orbek/widgets/songs/online/artist_view.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/future_watch.h"
#include "orbek/widgets/songs/online/card_grid.h"
#include "orbek/widgets/songs/online/create_artist_dialog.h"
#include "orbek/widgets/songs/online/library_view_parts.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/picture_banner.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

// An artist given here is both the owner's choice and the selection, so the view opens on the
// detail page, without a back button. With none it opens on the grid.
ArtistView::ArtistView(OnlineContext context, const std::optional<models::Artist>& artist, QWidget* parent)
    : QWidget(parent), m_context(context), m_artist(artist), m_selectedArtist(artist),
      m_searchField(new QLineEdit(this)), m_gridHead(new QWidget(this)), m_column(new QVBoxLayout(this))
{
    setObjectName("artistView");
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    library_view_parts::fillGridHead(m_gridHead, m_searchField, QStringLiteral("Artists"),
                                     QStringLiteral("artistCount"), QStringLiteral("artistSearch"),
                                     QStringLiteral("Search artists..."));
    m_column->addWidget(m_gridHead);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& typed) {
        // The trimmed text decides whether there is a search at all: spaces alone count as an
        // empty query.
        m_searchQuery = typed.trimmed().toLower();
        rebuild();
    });
    connect(&m_context.cloud, &CloudState::changed, this, &ArtistView::rebuild);
    rebuild();
}

void ArtistView::setArtist(const std::optional<models::Artist>& artist)
{
    // Handing in the same value again keeps what the user has opened since. If the owner set no
    // artist and the user tapped a card, another call with no artist leaves that card's page open.
    if (artist == m_artist)
        return;
    m_artist = artist;
    selectArtist(artist);
}

// Leaves m_artist alone, so the owner's choice stays the reference for setArtist and for the back
// button. The tab is kept too: after the albums tab of one artist, the next artist also opens on
// albums.
void ArtistView::selectArtist(const std::optional<models::Artist>& artist)
{
    m_selectedArtist = artist;
    rebuild();
}

void ArtistView::selectTab(int tab)
{
    // 0 stands for songs and 1 for albums. The tab is kept in the view and not in the page,
    // because each rebuild makes a new page.
    m_selectedTab = tab;
    rebuild();
}

void ArtistView::rebuild()
{
    library_view_parts::replaceBody(m_body, m_column, [this] {
        // Hiding the head instead of rebuilding it keeps the search text for the return to the
        // grid.
        m_gridHead->setVisible(!m_selectedArtist);
        return m_selectedArtist ? buildDetail(*m_selectedArtist) : buildGrid();
    });
}

QWidget* ArtistView::buildGrid()
{
    const QList<models::Artist>& artists = m_context.cloud.artists();
    // Counts the whole library, whatever the search leaves over.
    m_gridHead->findChild<QLabel*>("artistCount")
        ->setText(QString::number(artists.size()) + QStringLiteral(" artists in library"));
    const QList<models::Artist> shown = library_view_parts::withNameContaining(artists, m_searchQuery);
    if (shown.isEmpty()) {
        // A search without a hit and a library without artists get different texts; the query
        // decides which.
        if (!m_searchQuery.isEmpty())
            return emptyState(QStringLiteral("No matches found"), {}, this, QStringLiteral("\u263A"));
        return emptyState(QStringLiteral("No artists yet"), QStringLiteral("Create an artist to get started"), this,
                          QStringLiteral("\u263A"));
    }
    QHash<QString, int> counts; // songs per artist, versions included
    for (const models::Song& s : m_context.cloud.songs()) {
        // Versions count here but not on the detail page: 3 originals and 2 versions give 5 on the
        // card and "Songs (3)" on the tab.
        if (s.artistId)
            ++counts[*s.artistId];
    }
    auto* grid = new CardGrid(180, 0.78, 24, 20, 24, this);
    QList<QWidget*> cards;
    for (const models::Artist& a : shown) {
        auto* card = new ArtistCard(a, m_context.images, nullptr, counts.value(a.id));
        // The handler keeps its own copy of the artist, since the list it came from ends with this
        // method.
        card->onTap = [this, a] { selectArtist(a); };
        cards << card;
    }
    grid->setItems(cards);
    return grid;
}

QWidget* ArtistView::buildDetail(const models::Artist& artist)
{
    // Both lists are gathered whichever tab is open, because the header and the tab labels show
    // both counts.
    QList<models::Song> songs;
    for (const models::Song& s : m_context.cloud.songs()) {
        // A song with no artist has an empty artistId, which equals no id, and versions are left
        // out by their parent.
        if (s.artistId == artist.id && !s.parentSongId)
            songs << s;
    }
    QList<models::Album> albums;
    for (const models::Album& a : m_context.cloud.albums()) {
        if (a.artistId == artist.id)
            albums << a;
    }
    // A missing and an empty avatar address both count as no picture. The text colours, the back
    // button and the edit button follow from this.
    const bool onPicture = artist.avatarUrl && !artist.avatarUrl->isEmpty();
    const QColor ink = onPicture ? QColor(Qt::white) : QColor::fromRgba(0xFFFAFAFA);
    const QColor soft = onPicture ? QColor(255, 255, 255, 178) : muted();

    auto* page = new QWidget(this);
    page->setObjectName("artistDetail");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    // The shade grows from 153 of 255 (60 %) at the start to 191 (75 %) at 0.6 and is opaque at
    // the end, so the picture fades out into the last colour.
    auto* header = new PictureBanner(
        m_context.images, artist.avatarUrl.value_or(QString()), 50,
        {{0, QColor(0, 0, 0, 153)}, {0.6, QColor(0, 0, 0, 191)}, {1, QColor::fromRgba(0xFF09090B)}}, false, page);
    header->setObjectName("artistHeader");
    header->setFixedHeight(220);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);
    // An artist set by the owner pins the page, so there is no way back to a grid. The button
    // appears just for an artist picked in this view.
    if (!m_artist) {
        QPushButton* back = library_view_parts::backButton(header);
        back->setStyleSheet(QStringLiteral("color: %1;").arg(ink.name()));
        connect(back, &QPushButton::clicked, this, [this] { selectArtist(std::nullopt); });
        row->addWidget(back, 0, Qt::AlignBottom);
    }
    auto* avatar = new CardPicture(m_context.images, artist.avatarUrl.value_or(QString()), CardPicture::Shape::circle,
                                   QStringLiteral("\u263A"), header);
    avatar->glyphSize = 56;
    // The header's 220 pixels less two margins of 24 leave 172, so 168 still fits.
    avatar->setFixedSize(168, 168); // a circle 160 across, with room for the hover ring and glow
    addDropShadow(avatar);
    row->addWidget(avatar, 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout;
    // Pushes the texts to the bottom, in line with the avatar.
    texts->addStretch(1);
    QLabel* caption = text(QStringLiteral("ARTIST"), header, 11, 700, soft);
    caption->setObjectName("artistCaption");
    setLetterSpacing(caption, 1.5);
    texts->addWidget(caption);
    QLabel* name = text(artist.name, header, 32, 700, ink);
    name->setObjectName("artistName");
    texts->addWidget(name);
    auto* facts = new QHBoxLayout;
    QLabel* type = text(artist.type, header, 11, 600, primary());
    type->setObjectName("artistType");
    type->setStyleSheet("background: rgba(250,250,250,51); border-radius: 12px; padding: 2px 8px;");
    facts->addWidget(type);
    QLabel* counts = text(QString::number(songs.size()) + QStringLiteral(" songs \u2022 ") +
                              QString::number(albums.size()) + QStringLiteral(" albums"),
                          header, 13, 400, soft);
    counts->setObjectName("artistCounts");
    facts->addWidget(counts);
    facts->addStretch(1);
    texts->addLayout(facts);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // Captures by reference, which holds because the lambda is called only within this method. The
    // click handler inside outlives the method and so takes the address by value.
    auto link = [&](const QString& label, const std::optional<QString>& url, const char* objectName) {
        // Without a link there is no button at all, rather than a disabled one.
        if (!url || url->trimmed().isEmpty())
            return;
        auto* button = new QPushButton(label, header);
        button->setObjectName(objectName);
        // A link typed without a scheme gets one here, http for an ordinary host name, and then
        // passes the test in the click handler. With another scheme, such as file, the button is
        // shown but a click does nothing.
        const QUrl address = QUrl::fromUserInput(url->trimmed());
        // Only web links are opened.
        connect(button, &QPushButton::clicked, this, [address] {
            if (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"))
                QDesktopServices::openUrl(address);
        });
        buttons->addWidget(button);
    };
    link(QStringLiteral("YouTube"), artist.youtubeLink, "youtubeButton");
    link(QStringLiteral("Spotify"), artist.spotifyLink, "spotifyButton");
    // Read anew at each build, so the buttons come and go with the role once the cloud state
    // signals a change.
    if (m_context.cloud.isSuperAdmin()) {
        const auto admin =
            library_view_parts::adminButtons(header, QStringLiteral("editArtist"), QStringLiteral("deleteArtist"));
        admin.edit->setStyleSheet(outlineButtonStyle(ink));
        connect(admin.edit, &QPushButton::clicked, this, &ArtistView::editArtist);
        buttons->addWidget(admin.edit);
        connect(admin.remove, &QPushButton::clicked, this, &ArtistView::deleteArtist);
        buttons->addWidget(admin.remove);
    }
    buttons->addStretch(1);
    texts->addLayout(buttons);
    row->addLayout(texts, 1);
    column->addWidget(header);

    if (artist.biography && !artist.biography->isEmpty()) {
        QLabel* bio = clampedText(*artist.biography, page, 13, QColor(255, 255, 255, 191), 3);
        bio->setObjectName("artistBiography");
        // The tooltip carries the full text, as the label may show a shortened one.
        bio->setToolTip(*artist.biography);
        bio->setContentsMargins(24, 8, 24, 8);
        column->addWidget(bio);
    }
    auto* tabs = new QHBoxLayout;
    tabs->setContentsMargins(24, 8, 24, 0);
    tabs->setSpacing(16);
    auto* songsTab = new TabButton(QStringLiteral("Songs (") + QString::number(songs.size()) + QLatin1Char(')'),
                                   m_selectedTab == 0, page);
    songsTab->onTap = [this] { selectTab(0); };
    auto* albumsTab = new TabButton(QStringLiteral("Albums (") + QString::number(albums.size()) + QLatin1Char(')'),
                                    m_selectedTab == 1, page);
    albumsTab->onTap = [this] { selectTab(1); };
    tabs->addWidget(songsTab);
    tabs->addWidget(albumsTab);
    tabs->addStretch(1);
    column->addLayout(tabs);
    auto* divider = new QFrame(page);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet("color: #27272A;");
    column->addWidget(divider);

    // The page builds just the open tab's content; a tap on the other tab rebuilds the page
    // through selectTab.
    if (m_selectedTab == 0) {
        if (songs.isEmpty()) {
            column->addWidget(emptyState(QStringLiteral("No songs linked to this artist"),
                                         QStringLiteral("Songs with a matching artist_id will appear here"), page,
                                         QStringLiteral("\u266B")),
                              1);
        } else {
            auto* scroll = new QScrollArea(page);
            scroll->setFrameShape(QFrame::NoFrame);
            scroll->setWidgetResizable(true);
            auto* list = new QWidget(scroll);
            auto* rows = new QVBoxLayout(list);
            rows->setContentsMargins(24, 8, 24, 8);
            rows->setSpacing(0);
            for (int i = 0; i < songs.size(); ++i) {
                const models::Song song = songs.at(i);
                if (i > 0) {
                    auto* divider = new QFrame(list);
                    divider->setFrameShape(QFrame::HLine);
                    divider->setStyleSheet("color: #27272A;");
                    rows->addWidget(divider);
                }
                auto* item = new SongRow(i + 1, song, true, m_context.images, list);
                // The callback is read at the tap and may be unset, in which case the tap does
                // nothing. The song is captured by copy.
                item->onTap = [this, song] {
                    if (onSongTap)
                        onSongTap(song);
                };
                rows->addWidget(item);
            }
            // Keeps a short list at the top of the scroll area.
            rows->addStretch(1);
            scroll->setWidget(list);
            column->addWidget(scroll, 1);
        }
    } else if (albums.isEmpty()) {
        column->addWidget(
            emptyState(QStringLiteral("No albums linked to this artist"), {}, page, QStringLiteral("\u25C9")), 1);
    } else {
        // Counts over all songs, not just this artist's, so tracks by others on the album are
        // included. With 8 originals and 2 versions the card gets 10 here, while the grid in
        // AlbumView gives 8.
        QHash<QString, int> counts; // versions included
        for (const models::Song& s : m_context.cloud.songs()) {
            if (s.albumId)
                ++counts[*s.albumId];
        }
        auto* grid = new CardGrid(180, 0.8, 20, 16, 24, page);
        QList<QWidget*> cards;
        for (const models::Album& a : albums)
            cards << new AlbumCard(a, counts.value(a.id), true, m_context.images, nullptr);
        grid->setItems(cards);
        column->addWidget(grid, 1);
    }
    return page;
}

void ArtistView::editArtist()
{
    if (!m_selectedArtist)
        return;
    // The view can be destroyed while the dialog's event loop runs, so the pointer is tested
    // before any member is read again.
    QPointer<ArtistView> self(this);
    const bool saved = execOwned(new CreateArtistDialog(m_context, *m_selectedArtist, this)) == QDialog::Accepted;
    if (!self || !saved)
        return;
    // The id outlasts the edit, whereas the held copy still has the old data. It finds the artist
    // again in the list after the fetch.
    const QString id = m_selectedArtist->id;
    whenFinished(this, m_context.cloud.fetchArtists(), [this, id](QFuture<void>) {
        std::optional<models::Artist> found;
        for (const models::Artist& a : m_context.cloud.artists()) {
            if (a.id == id) {
                found = a;
                break;
            }
        }
        // An artist that is gone from the list leaves found empty, which leads to the grid.
        // m_artist still holds the value from before the edit, so the owner's next setArtist is
        // compared with that one.
        selectArtist(found);
    });
}

void ArtistView::deleteArtist()
{
    if (!m_selectedArtist)
        return;
    // The copy keeps the name and id steady while the question is open, even if the selection
    // changes meanwhile.
    const models::Artist artist = *m_selectedArtist;
    QPointer<ArtistView> self(this);
    // The view is tested only after the dialog has returned, since it may have been destroyed in
    // between. On a refusal nothing is sent to the cloud.
    if (!confirmDelete(this, QStringLiteral("Delete Artist"),
                       QStringLiteral("Are you sure you want to delete \"") + artist.name +
                           QStringLiteral("\"? This action cannot be undone.")) ||
        !self)
        return;
    whenDone(
        this, m_context.cloud.deleteArtist(artist.id),
        [self](bool deleted) {
            if (self && !deleted)
                showMessage(self, QStringLiteral("Error"), QStringLiteral("The artist could not be deleted."));
            // A separate test, because the view may vanish while the error message is up. The
            // selection is cleared after a failure as well, so the user lands on the grid either
            // way.
            if (self)
                self->selectArtist(std::nullopt);
        },
        [](std::exception_ptr) {});
}

} // namespace orbek
