/*
 * Shows either a grid of albums or the detail page of one album, depending on whether
 * m_selectedAlbum holds a value. Typing in the search field, a change in the cloud state and
 * selectAlbum all end in rebuild, which swaps the body below the fixed grid head for a newly built
 * one. The selected album is a copy held by the view, while its tracks and artist are looked up in
 * the cloud state at each build. Editing and deleting first run a dialog, then wait for the
 * cloud's answer and go back through selectAlbum.
 */
#include "orbek/widgets/songs/online/album_view.h"

#include "orbek/services/cloud_state.h"
#include "orbek/services/future_watch.h"
#include "orbek/widgets/songs/online/card_grid.h"
#include "orbek/widgets/songs/online/create_album_dialog.h"
#include "orbek/widgets/songs/online/library_view_parts.h"
#include "orbek/widgets/songs/online/online_cards.h"
#include "orbek/widgets/songs/online/online_ui.h"
#include "orbek/widgets/songs/online/picture_banner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace orbek {

using namespace online_ui;

AlbumView::AlbumView(OnlineContext context, QWidget* parent)
    : QWidget(parent), m_context(context), m_searchField(new QLineEdit(this)), m_gridHead(new QWidget(this)),
      m_column(new QVBoxLayout(this))
{
    setObjectName("albumView");
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    library_view_parts::fillGridHead(m_gridHead, m_searchField, QStringLiteral("Albums"), QStringLiteral("albumCount"),
                                     QStringLiteral("albumSearch"), QStringLiteral("Search albums..."));
    m_column->addWidget(m_gridHead);
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString& typed) {
        // Input of spaces alone becomes an empty query, which buildGrid treats as no search.
        m_searchQuery = typed.trimmed().toLower();
        rebuild();
    });
    connect(&m_context.cloud, &CloudState::changed, this, &AlbumView::rebuild);
    rebuild();
}

// Passing no value leads back to the grid. The album is stored as given, so after an edit a new
// copy has to be handed in before the header shows the new data.
void AlbumView::selectAlbum(const std::optional<models::Album>& album)
{
    m_selectedAlbum = album;
    rebuild();
}

void AlbumView::rebuild()
{
    library_view_parts::replaceBody(m_body, m_column, [this] {
        // The head is hidden on the detail page but lives outside the body, so the search field
        // and its text survive each rebuild and are there again on return to the grid.
        m_gridHead->setVisible(!m_selectedAlbum);
        return m_selectedAlbum ? buildDetail(*m_selectedAlbum) : buildGrid();
    });
}

QWidget* AlbumView::buildGrid()
{
    const QList<models::Album>& albums = m_context.cloud.albums();
    // The count is that of the whole library, not of the albums that match the search.
    m_gridHead->findChild<QLabel*>("albumCount")
        ->setText(QString::number(albums.size()) + QStringLiteral(" albums in library"));
    const QList<models::Album> shown = library_view_parts::withNameContaining(albums, m_searchQuery);
    if (shown.isEmpty()) {
        // With a query the empty grid is blamed on the search, even if the library itself has no
        // albums.
        if (!m_searchQuery.isEmpty())
            return emptyState(QStringLiteral("No matches found"), {}, this, QStringLiteral("\u25C9"));
        return emptyState(QStringLiteral("No albums yet"), QStringLiteral("Albums will appear here once created"), this,
                          QStringLiteral("\u25C9"));
    }
    QHash<QString, int> tracks; // original songs per album
    for (const models::Song& s : m_context.cloud.songs()) {
        // Songs with a parent are versions and don't count: an album with 3 originals and 2
        // versions gets 3, the same number that buildDetail lists.
        if (s.albumId && !s.parentSongId)
            ++tracks[*s.albumId];
    }
    auto* grid = new CardGrid(200, 0.75, 24, 16, 24, this);
    QList<QWidget*> cards;
    for (const models::Album& a : shown) {
        // An album without songs has no entry in the hash, and value() then gives 0.
        auto* card = new AlbumCard(a, tracks.value(a.id), false, m_context.images, nullptr);
        // The album is captured by copy because the handler runs long after the local list is
        // gone.
        card->onTap = [this, a] { selectAlbum(a); };
        cards << card;
    }
    grid->setItems(cards);
    return grid;
}

QWidget* AlbumView::buildDetail(const models::Album& album)
{
    QList<models::Song> tracks;
    for (const models::Song& s : m_context.cloud.songs()) {
        // A song without an album has an empty albumId, which equals no id, so it is skipped here
        // without a test of its own.
        if (s.albumId == album.id && !s.parentSongId)
            tracks << s;
    }
    std::optional<models::Artist> artist;
    for (const models::Artist& a : m_context.cloud.artists()) {
        if (a.id == album.artistId) {
            artist = a;
            break;
        }
    }
    auto* page = new QWidget(this);
    page->setObjectName("albumDetail");
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);

    // Both gradient stops hold the same black at 128 of 255, so the shade is even from end to end.
    auto* header = new PictureBanner(m_context.images, AlbumCard::pictureOf(album), 40,
                                     {{0, QColor(0, 0, 0, 128)}, {1, QColor(0, 0, 0, 128)}}, true, page);
    header->setObjectName("albumHeader");
    header->setFixedHeight(200);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(24, 24, 24, 24);
    row->setSpacing(16);
    QPushButton* back = library_view_parts::backButton(header);
    connect(back, &QPushButton::clicked, this, [this] { selectAlbum(std::nullopt); });
    row->addWidget(back, 0, Qt::AlignBottom);
    auto* cover = new CardPicture(m_context.images, AlbumCard::pictureOf(album), CardPicture::Shape::rounded,
                                  QStringLiteral("\u25C9"), header);
    cover->glyphSize = 48;
    cover->glyphColor = QColor(255, 255, 255, 97); // white at 38 % on the dark band
    // The header's 200 pixels less two margins of 24 leave 152, enough for the cover's 140. A
    // taller cover needs a taller header.
    cover->setFixedSize(140, 140);
    addDropShadow(cover);
    row->addWidget(cover, 0, Qt::AlignBottom);
    auto* texts = new QVBoxLayout;
    // The stretch pushes the texts down, so they end level with the back button and the cover,
    // which are aligned to the bottom.
    texts->addStretch(1);
    QLabel* kind = text(QStringLiteral("ALBUM"), header, 11, 700, QColor(255, 255, 255, 178));
    kind->setObjectName("albumCaption");
    setLetterSpacing(kind, 1.5);
    texts->addWidget(kind);
    QLabel* name = text(album.name, header, 28, 700, Qt::white);
    name->setObjectName("albumName");
    texts->addWidget(name);
    // Builds for example "Unknown Artist • 1999 • 3 songs"; without a release year the middle part
    // drops out.
    QString line = artist ? artist->name : QStringLiteral("Unknown Artist");
    if (album.releaseYear)
        line += QStringLiteral(" \u2022 ") + QString::number(*album.releaseYear);
    line += QStringLiteral(" \u2022 ") + QString::number(tracks.size()) + QStringLiteral(" songs");
    QLabel* facts = text(line, header, 14, 400, QColor(255, 255, 255, 178));
    facts->setObjectName("albumFacts");
    texts->addWidget(facts);
    row->addLayout(texts, 1);
    // The role is read at build time. A change of it shows once the cloud state signals a change
    // and the page is rebuilt.
    if (m_context.cloud.isSuperAdmin()) {
        const auto admin =
            library_view_parts::adminButtons(header, QStringLiteral("editAlbum"), QStringLiteral("deleteAlbum"));
        admin.edit->setStyleSheet(outlineButtonStyle(Qt::white));
        connect(admin.edit, &QPushButton::clicked, this, &AlbumView::editAlbum);
        connect(admin.remove, &QPushButton::clicked, this, &AlbumView::deleteAlbum);
        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        buttons->addWidget(admin.edit);
        buttons->addWidget(admin.remove);
        row->addLayout(buttons);
        // The alignment can be set only after addLayout, since the row has to contain the layout
        // to find it.
        row->setAlignment(buttons, Qt::AlignBottom);
    }
    column->addWidget(header);

    if (tracks.isEmpty()) {
        QLabel* none = text(QStringLiteral("No songs in this album"), page, 14, 400, muted());
        none->setObjectName("noTracks");
        none->setAlignment(Qt::AlignCenter);
        column->addWidget(none, 1);
        return page;
    }
    auto* scroll = new QScrollArea(page);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    auto* list = new QWidget(scroll);
    auto* rows = new QVBoxLayout(list);
    rows->setContentsMargins(24, 12, 24, 12);
    rows->setSpacing(0);
    for (int i = 0; i < tracks.size(); ++i) {
        const models::Song song = tracks.at(i);
        if (i > 0) {
            auto* divider = new QFrame(list);
            divider->setFrameShape(QFrame::HLine);
            divider->setStyleSheet("color: #27272A;");
            rows->addWidget(divider);
        }
        auto* item = new SongRow(i + 1, song, false, m_context.images, list);
        // onSongTap is looked up at the tap, so the owner may set or replace it after the page is
        // built. The song is a copy that lives as long as the handler.
        item->onTap = [this, song] {
            if (onSongTap)
                onSongTap(song);
        };
        rows->addWidget(item);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading out.
    rows->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);
    return page;
}

void AlbumView::editAlbum()
{
    if (!m_selectedAlbum)
        return;
    // The dialog runs its own event loop, in which this view can be destroyed. The guarded pointer
    // turns null then, and it has to be tested before any member is touched.
    QPointer<AlbumView> self(this);
    const bool saved =
        execOwned(new CreateAlbumDialog(m_context, *m_selectedAlbum, std::nullopt, this)) == QDialog::Accepted;
    if (!self || !saved)
        return;
    // The held copy predates the edit, so just its id is kept to find the new data in the list
    // after the fetch.
    const QString id = m_selectedAlbum->id;
    whenFinished(this, m_context.cloud.fetchAlbums(), [self, id](QFuture<void>) {
        if (!self)
            return;
        std::optional<models::Album> found;
        for (const models::Album& a : self->m_context.cloud.albums()) {
            if (a.id == id) {
                found = a;
                break;
            }
        }
        // If the album is no longer in the list, found is empty and the view falls back to the
        // grid.
        self->selectAlbum(found);
    });
}

void AlbumView::deleteAlbum()
{
    if (!m_selectedAlbum)
        return;
    // A copy, because the name and id are needed across the dialog, during which the selection may
    // change.
    const models::Album album = *m_selectedAlbum;
    QPointer<AlbumView> self(this);
    // The order matters: the view is tested after the dialog has closed, and before the cloud is
    // asked to delete.
    if (!confirmDelete(this, QStringLiteral("Delete Album"),
                       QStringLiteral("Are you sure you want to delete \"") + album.name +
                           QStringLiteral("\"? This action cannot be undone.")) ||
        !self)
        return;
    whenDone(
        this, m_context.cloud.deleteAlbum(album.id),
        [self](bool deleted) {
            if (!self)
                return;
            if (!deleted)
                showMessage(self, QStringLiteral("Error"), QStringLiteral("The album could not be deleted."));
            // The view is tested again because it may go away while the message is up. The grid
            // comes back whether or not the deletion worked.
            if (self)
                self->selectAlbum(std::nullopt);
        },
        [](std::exception_ptr) {});
}

} // namespace orbek
