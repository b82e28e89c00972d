/*
 * Shows the local songs, albums or artists as a searchable list, one kind per view. refresh is the
 * centre: it reads the query and the stores, hands the matching rows and their subtitles to the
 * model and picks the page to show. Typing, the stores' changed signals and the constructor all
 * lead there. RowDelegate paints what the model's roles return. Edits and deletions go to dialogs
 * and stores, and their effect comes back through the changed signals. Row numbers hold only until
 * the next refresh, so code that waits for the user keeps a copied record or an id.
 */
#include "orbek/widgets/songs/local_library_list_view.h"

#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_albums_state.h"
#include "orbek/services/local_artists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/utils/plural_text.h"
#include "orbek/utils/term_matcher.h"
#include "orbek/widgets/songs/create_local_album_dialog.h"
#include "orbek/widgets/songs/create_local_artist_dialog.h"
#include "orbek/widgets/songs/create_local_song_dialog.h"
#include "orbek/widgets/songs/library_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include <memory>

namespace orbek {

namespace {

// Side of album and artist tiles in pixels. The model crops its pictures to this size and the
// delegate draws them into a tile of the same size, so both have to use this one value.
constexpr int kImageSide = 44;

// The reference points into the given row and lives only as long as that row does; copy the id
// before anything can refresh the list.
const QString& idOf(const LocalLibraryListModel::Row& row)
{
    return std::visit([](const auto& record) -> const QString& { return record.id; }, row);
}

// Paints one row: picture tile (or icon), title, subtitle, and a badge at the right end.
class RowDelegate : public QStyledItemDelegate
{
public:
    explicit RowDelegate(LocalListKind kind, QObject* parent) : QStyledItemDelegate(parent), m_kind(kind) {}

    // The height depends on the kind alone. The view sets uniform item sizes, which lets the list
    // measure one row and apply the result to the others, so a height that varied by row would
    // break the layout.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return {option.rect.width(), m_kind == LocalListKind::songs ? 60 : 68};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // Leaves 2 pixels free above and below, which puts 4 between neighbouring cards; a song
        // row of 60 gets a card of 56.
        const QRect card = option.rect.adjusted(0, 2, 0, -2);
        const bool hovered = option.state & QStyle::State_MouseOver;
        p->setPen(QColor(0xFF27272A));
        p->setBrush(QColor(hovered ? 0xFF1F1F23 : 0xFF141416));
        p->drawRoundedRect(card, 8, 8);

        const int side = m_kind == LocalListKind::songs ? 40 : kImageSide;
        const QRect tile(card.left() + 10, card.center().y() - side / 2, side, side);
        const QVariant image = index.data(LocalLibraryListModel::imageRole);
        const bool hasImage = index.data(LocalLibraryListModel::hasImageRole).toBool();
        QPainterPath clip;
        if (m_kind == LocalListKind::artists)
            clip.addEllipse(tile);
        else
            clip.addRoundedRect(tile, 6, 6);
        // The grey base goes in first and stays visible when a picture is set but cannot be
        // loaded. hasImageRole reports just that a path exists, so such a row shows an empty tile,
        // and the glyph is kept for rows without a path.
        p->fillPath(clip, QColor(0xFF27272A));
        if (hasImage) {
            if (image.isValid()) {
                p->setClipPath(clip);
                p->drawPixmap(tile, image.value<QPixmap>());
                // Without this the title, subtitle and badge below would be clipped to the tile.
                p->setClipping(false);
            }
        } else {
            p->setPen(QColor(library_dialogs::kTeal));
            QFont iconFont = option.font;
            iconFont.setPixelSize(18);
            p->setFont(iconFont);
            const QString glyph = m_kind == LocalListKind::songs    ? QStringLiteral("♪")
                                  : m_kind == LocalListKind::albums ? QStringLiteral("◉")
                                                                    : QStringLiteral("☺");
            p->drawText(tile, Qt::AlignCenter, glyph);
        }

        const QString badge = index.data(LocalLibraryListModel::badgeRole).toString();
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(11);
        badgeFont.setBold(m_kind == LocalListKind::songs);
        // The width includes 8 pixels of padding on each side, and 0 stands for no badge, both
        // here and at the drawing below. Text 20 pixels wide gives a badge of 36, and the title
        // and subtitle then end 56 pixels before the card's right edge instead of 12.
        const int badgeWidth = badge.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(badge) + 16;
        const int textLeft = tile.right() + 12;
        const int textRight = card.right() - 12 - (badgeWidth ? badgeWidth + 8 : 0);
        const QString subtitle = index.data(LocalLibraryListModel::subtitleRole).toString();
        QFont titleFont = option.font;
        titleFont.setPixelSize(14);
        titleFont.setWeight(QFont::DemiBold);
        const QFontMetrics titleMetrics(titleFont);
        const int titleTop = subtitle.isEmpty() ? card.center().y() - titleMetrics.height() / 2 : card.top() + 10;
        p->setFont(titleFont);
        p->setPen(QColor(DarkTheme_foreground));
        p->drawText(
            QRect(textLeft, titleTop, textRight - textLeft, titleMetrics.height()), Qt::AlignLeft,
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRight - textLeft));
        if (!subtitle.isEmpty()) {
            QFont subFont = option.font;
            subFont.setPixelSize(12);
            const QFontMetrics subMetrics(subFont);
            p->setFont(subFont);
            p->setPen(QColor(0xFFA1A1AA));
            p->drawText(
                QRect(textLeft, titleTop + titleMetrics.height() + 2, textRight - textLeft, subMetrics.height()),
                Qt::AlignLeft, subMetrics.elidedText(subtitle, Qt::ElideRight, textRight - textLeft));
        }
        if (badgeWidth) {
            const QRect badgeRect(card.right() - 12 - badgeWidth, card.center().y() - 10, badgeWidth, 20);
            p->setFont(badgeFont);
            if (m_kind == LocalListKind::songs) {
                QColor fill(library_dialogs::kTeal);
                fill.setAlpha(40);
                p->setPen(Qt::NoPen);
                p->setBrush(fill);
                p->drawRoundedRect(badgeRect, 6, 6);
                p->setPen(QColor(library_dialogs::kTeal));
            } else {
                p->setPen(QColor(0xFFA1A1AA));
            }
            p->drawText(badgeRect, Qt::AlignCenter, badge);
        }
        // Undoes the pen, brush, font and render hint set here, because the view goes on to use
        // the same painter for other rows.
        p->restore();
    }

private:
    static constexpr QRgb DarkTheme_foreground = 0xFFFAFAFA;
    LocalListKind m_kind;
};

// The colour of deleting actions in the row menus.
constexpr QRgb kDestructive = 0xFFEF4444;

// A menu icon drawn from a glyph in the given colour.
QIcon glyphIcon(const QString& glyph, QColor color)
{
    QPixmap pixmap(32, 32);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    QFont font;
    font.setPixelSize(22);
    p.setFont(font);
    p.setPen(color);
    p.drawText(pixmap.rect(), Qt::AlignCenter, glyph);
    return QIcon(pixmap);
}

QString titleOf(LocalListKind kind)
{
    switch (kind) {
    case LocalListKind::songs:
        return QStringLiteral("Songs");
    case LocalListKind::albums:
        return QStringLiteral("Albums");
    case LocalListKind::artists:
        return QStringLiteral("Artists");
    }
    return {};
}

} // namespace

LocalLibraryListModel::LocalLibraryListModel(LocalListKind kind, QObject* parent)
    : QAbstractListModel(parent), m_kind(kind)
{
}

// Replaces the whole content and works out each subtitle once, so data() only has to look it up
// while painting. A subtitle may come from another store and stays as it is until the next call.
// m_subtitles runs parallel to m_rows and must have the same length, hence the empty string when
// no function is given. The function is not kept after the call, so it may capture the caller's
// locals by reference. The pixmap cache is left alone, and loaded pictures survive a refresh.
void LocalLibraryListModel::setRows(QList<Row> rows, std::function<QString(const Row&)> subtitle)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_subtitles.clear();
    m_subtitles.reserve(m_rows.size());
    for (const Row& row : m_rows)
        m_subtitles.append(subtitle ? subtitle(row) : QString());
    endResetModel();
}

int LocalLibraryListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

// Loads a picture once per path and remembers the outcome, for data() asks again at each repaint.
// Failures are stored too, as a null pixmap, so a missing or unreadable file does not cost a disk
// access every time.
QPixmap LocalLibraryListModel::pixmapFor(const std::optional<QString>& path) const
{
    if (!path)
        return {};
    const auto cached = m_pixmaps.constFind(*path);
    if (cached != m_pixmaps.cend())
        return *cached;
    QPixmap pixmap;
    if (QFileInfo(*path).isFile()) {
        QPixmap loaded(*path);
        // Expanding makes the shorter side 44 and lets the longer one overhang; copy then cuts a
        // square from the top left. An image of 200 by 100 becomes 88 by 44, and its left half is
        // kept.
        if (!loaded.isNull())
            pixmap = loaded.scaled(kImageSide, kImageSide, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                         .copy(0, 0, kImageSide, kImageSide);
    }
    m_pixmaps.insert(*path, pixmap);
    return pixmap;
}

QVariant LocalLibraryListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row& row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (const auto* song = std::get_if<LocalSong>(&row))
            return song->title;
        return std::visit(
            [](const auto& r) -> QString {
                // The visitor has to compile for each type a row can hold, and a song is read by
                // its title where the others use a name. Songs have already returned above, so
                // only the name branch runs.
                if constexpr (std::is_same_v<std::decay_t<decltype(r)>, LocalSong>)
                    return r.title;
                else
                    return r.name;
            },
            row);
    case subtitleRole:
        return m_subtitles.value(index.row());
    case badgeRole:
        if (const auto* song = std::get_if<LocalSong>(&row))
            return song->key;
        // A missing year gives an empty badge, for which the delegate draws nothing and reserves
        // no space.
        if (const auto* album = std::get_if<LocalAlbum>(&row))
            return album->year ? QString::number(*album->year) : QString();
        return QString();
    case hasImageRole:
        if (const auto* album = std::get_if<LocalAlbum>(&row))
            return album->coverPath.has_value();
        if (const auto* artist = std::get_if<LocalArtist>(&row))
            return artist->avatarPath.has_value();
        return false;
    case imageRole: {
        QPixmap pixmap;
        if (const auto* album = std::get_if<LocalAlbum>(&row))
            pixmap = pixmapFor(album->coverPath);
        else if (const auto* artist = std::get_if<LocalArtist>(&row))
            pixmap = pixmapFor(artist->avatarPath);
        // An invalid variant, unlike one holding a null pixmap, lets the delegate tell with
        // isValid that there is nothing to draw.
        return pixmap.isNull() ? QVariant() : QVariant(pixmap);
    }
    default:
        return {};
    }
}

// Builds the header and the three pages, then wires the signals, and fills the list last, because
// refresh uses the count label, the search field, the model and the widgets of the empty page. The
// stores are used in place and not copied, so they have to outlive the view.
LocalLibraryListView::LocalLibraryListView(LocalListKind kind, SongsLibraryServices services, LocalListHooks hooks,
                                           QWidget* parent)
    : QWidget(parent), m_kind(kind), m_services(services), m_hooks(std::move(hooks))
{
    setObjectName(QStringLiteral("localListView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    auto* title = new QLabel(titleOf(kind), this);
    title->setObjectName(QStringLiteral("listTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(26);
    titleFont.setBold(true);
    title->setFont(titleFont);
    m_count = new QLabel(this);
    m_count->setObjectName(QStringLiteral("listCount"));
    m_count->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    titles->addWidget(title);
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("localSearch"));
    m_search->setFixedWidth(250);
    m_search->setClearButtonEnabled(true); // the clear icon shows only while there is text
    m_search->setPlaceholderText(kind == LocalListKind::songs    ? QStringLiteral("Search songs...")
                                 : kind == LocalListKind::albums ? QStringLiteral("Search albums...")
                                                                 : QStringLiteral("Search artists..."));
    QAction* searchMark =
        m_search->addAction(library_dialogs::fieldIcon(library_dialogs::FieldIcon::search), QLineEdit::LeadingPosition);
    searchMark->setObjectName(QStringLiteral("searchIcon"));
    searchMark->setText(QStringLiteral("Search"));
    // Set before textChanged is connected, so restoring the query does not write it back through
    // setQuery.
    m_search->setText(m_hooks.query ? m_hooks.query() : QString());
    header->addWidget(m_search, 0, Qt::AlignVCenter);
    layout->addLayout(header);

    // Pages are addressed by number: 0 is the list, 1 the empty message and 2 the spinner.
    // refresh, emptyTexts and showsSpinner rely on this order of the addWidget calls.
    m_pages = new QStackedWidget(this);
    m_list = new QListView(m_pages);
    m_list->setObjectName(QStringLiteral("localList"));
    m_list->setUniformItemSizes(true);
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_model = new LocalLibraryListModel(kind, this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(new RowDelegate(kind, m_list));
    m_pages->addWidget(m_list);

    auto* empty = new QWidget(m_pages);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* emptyIcon = new QLabel(kind == LocalListKind::songs ? QStringLiteral("♪") : QStringLiteral("○"), empty);
    QFont iconFont = emptyIcon->font();
    iconFont.setPixelSize(40);
    emptyIcon->setFont(iconFont);
    emptyIcon->setStyleSheet(QStringLiteral("color: #52525B;"));
    emptyIcon->setAlignment(Qt::AlignCenter);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    m_emptyHint = new QLabel(empty);
    m_emptyHint->setObjectName(QStringLiteral("emptyHint"));
    m_emptyHint->setAlignment(Qt::AlignCenter);
    m_emptyHint->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    m_emptyCreate = library_dialogs::primaryButton(QStringLiteral("Create Song"), empty);
    m_emptyCreate->setObjectName(QStringLiteral("emptyCreateSong"));
    emptyLayout->addWidget(emptyIcon);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addWidget(m_emptyHint);
    emptyLayout->addWidget(m_emptyCreate, 0, Qt::AlignHCenter);
    emptyLayout->addStretch(1);
    m_pages->addWidget(empty);

    auto* spinner = new QProgressBar(m_pages);
    spinner->setObjectName(QStringLiteral("listSpinner"));
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    auto* spinnerPage = new QWidget(m_pages);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinnerLayout->addStretch(1);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignHCenter);
    spinnerLayout->addStretch(1);
    m_pages->addWidget(spinnerPage);
    layout->addWidget(m_pages, 1);

    // setQuery is told first, because refresh asks the query hook for the text; the other way
    // round it could find the old query and put that back into the field.
    connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (m_hooks.setQuery)
            m_hooks.setQuery(text);
        refresh();
    });
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) {
        if (m_kind != LocalListKind::songs || !index.isValid())
            return;
        const LocalSong song = std::get<LocalSong>(m_model->rowAt(index.row()));
        if (m_hooks.openSong)
            m_hooks.openSong(song);
    });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The position is in viewport coordinates, which indexAt expects and which the viewport,
        // not the list, has to map to the screen. A click below the last row hits no index and
        // opens nothing.
        const QModelIndex index = m_list->indexAt(pos);
        if (index.isValid())
            showContextMenu(index.row(), m_list->viewport()->mapToGlobal(pos));
    });
    connect(m_emptyCreate, &QPushButton::clicked, this, [this] {
        if (m_hooks.createSong)
            m_hooks.createSong();
    });

    // The stores tell every change; the list shows what they hold.
    switch (kind) {
    case LocalListKind::songs:
        connect(&m_services.songs, &LocalSongsState::changed, this, &LocalLibraryListView::refresh);
        break;
    // Album subtitles hold artist names, so a renamed artist must refresh this list as well.
    case LocalListKind::albums:
        connect(&m_services.albums, &LocalAlbumsState::changed, this, &LocalLibraryListView::refresh);
        connect(&m_services.artists, &LocalArtistsState::changed, this, &LocalLibraryListView::refresh);
        break;
    // Artist subtitles hold album counts, so adding or deleting an album changes this list too.
    case LocalListKind::artists:
        connect(&m_services.artists, &LocalArtistsState::changed, this, &LocalLibraryListView::refresh);
        connect(&m_services.albums, &LocalAlbumsState::changed, this, &LocalLibraryListView::refresh);
        break;
    }
    refresh();
}

void LocalLibraryListView::refresh()
{
    // The query hook, when set, is the source of truth, and the field follows it. This lets the
    // query live outside the view and change without typing.
    const QString query = m_hooks.query ? m_hooks.query() : m_search->text();
    if (m_search->text() != query) {
        // Without the blocker setText would emit textChanged and enter refresh again from within
        // itself.
        const QSignalBlocker block(m_search);
        m_search->setText(query);
    }
    QList<LocalLibraryListModel::Row> rows;
    qsizetype total = 0;
    switch (m_kind) {
    case LocalListKind::songs: {
        // Counted before filtering, so the label keeps telling how many songs are stored while a
        // search narrows the rows.
        total = m_services.songs.songs().size();
        const QList<LocalSong> found = m_services.songs.searchSongs(query);
        rows.reserve(found.size());
        for (const LocalSong& song : found)
            rows.append(song);
        m_count->setText(plural_text::countWithNoun(total, QStringLiteral("song")) + QStringLiteral(" saved locally"));
        m_model->setRows(std::move(rows),
                         [](const LocalLibraryListModel::Row& row) { return std::get<LocalSong>(row).artist; });
        break;
    }
    case LocalListKind::albums: {
        total = m_services.albums.albums().size();
        for (const LocalAlbum& album : m_services.albums.albums()) {
            if (TermMatcher::containsPhrase(album.name, query))
                rows.append(album);
        }
        m_count->setText(plural_text::countWithNoun(total, QStringLiteral("album")));
        LocalArtistsState& artists = m_services.artists;
        m_model->setRows(std::move(rows), [&artists](const LocalLibraryListModel::Row& row) {
            // An artist that is not found gives an empty subtitle, and the delegate then centres
            // the album's title.
            const std::optional<LocalArtist> artist = artists.getArtistById(std::get<LocalAlbum>(row).artistId);
            return artist ? artist->name : QString();
        });
        break;
    }
    case LocalListKind::artists: {
        total = m_services.artists.artists().size();
        for (const LocalArtist& artist : m_services.artists.artists()) {
            if (TermMatcher::containsPhrase(artist.name, query))
                rows.append(artist);
        }
        m_count->setText(plural_text::countWithNoun(total, QStringLiteral("artist")));
        LocalAlbumsState& albums = m_services.albums;
        m_model->setRows(std::move(rows), [&albums](const LocalLibraryListModel::Row& row) {
            const LocalArtist& artist = std::get<LocalArtist>(row);
            // The albums are counted now and become part of the stored line. With none the line is
            // just the type; otherwise a dot and the count follow.
            const qsizetype count = albums.getAlbumsForArtist(artist.id).size();
            QString line = artist.type;
            if (count >= 1)
                line += QStringLiteral(" · ") + plural_text::countWithNoun(count, QStringLiteral("album"));
            return line;
        });
        break;
    }
    }

    const bool empty = m_model->rowCount() == 0;
    // Both widgets go back to their defaults first, since an earlier refresh may have left them
    // otherwise; the branches below change only what differs.
    m_emptyCreate->setVisible(false);
    m_emptyHint->setVisible(true);
    if (m_kind == LocalListKind::songs && !empty && m_services.songs.isLoading()) {
        m_pages->setCurrentIndex(2);
    } else if (!empty) {
        m_pages->setCurrentIndex(0);
    } else {
        m_pages->setCurrentIndex(1);
        // Decides between an empty library and an empty search. For songs the stored total counts,
        // for albums and artists whether a query is given: with nothing stored and the query "x",
        // the song list says "No songs yet" and the album list "No results found".
        const bool noRecords = m_kind == LocalListKind::songs ? total == 0 : query.isEmpty();
        if (!noRecords) {
            m_emptyTitle->setText(QStringLiteral("No results found"));
            m_emptyHint->setVisible(false);
        } else if (m_kind == LocalListKind::songs) {
            m_emptyTitle->setText(QStringLiteral("No songs yet"));
            m_emptyHint->setText(QStringLiteral("Create your first song using the button below"));
            m_emptyCreate->setVisible(true);
        } else if (m_kind == LocalListKind::albums) {
            m_emptyTitle->setText(QStringLiteral("No local albums yet"));
            m_emptyHint->setText(QStringLiteral("Create your first album below"));
        } else {
            m_emptyTitle->setText(QStringLiteral("No local artists yet"));
            m_emptyHint->setText(QStringLiteral("Create your first artist below"));
        }
    }
}

QString LocalLibraryListView::countText() const
{
    return m_count->text();
}

QStringList LocalLibraryListView::emptyTexts() const
{
    // On the other pages the labels may still hold text from an earlier refresh, so nothing is
    // reported.
    if (m_pages->currentIndex() != 1)
        return {};
    QStringList texts{m_emptyTitle->text()};
    // isHidden tells whether refresh hid the widget itself. isVisible would also be false while
    // the window is not shown, and the texts would be missing then.
    if (!m_emptyHint->isHidden())
        texts.append(m_emptyHint->text());
    if (!m_emptyCreate->isHidden())
        texts.append(m_emptyCreate->text());
    return texts;
}

bool LocalLibraryListView::showsSpinner() const
{
    return m_pages->currentIndex() == 2;
}

// The labels double as commands: showContextMenu passes the chosen action's text to runAction,
// which compares it with the same strings, so a label changed here must change there as well. The
// menu is returned without being run, and the caller deletes it or leaves that to the parent.
QMenu* LocalLibraryListView::createContextMenu(QWidget* parent) const
{
    auto* menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("localRowMenu"));
    QStringList labels{QStringLiteral("Edit")};
    if (m_kind == LocalListKind::songs)
        labels << QStringLiteral("Copy Lyrics") << QStringLiteral("Export Song");
    labels << QStringLiteral("Delete");
    const QColor plain(0xFFFAFAFA);
    const QColor destructive(kDestructive);
    for (const QString& label : labels) {
        const bool remove = label == QStringLiteral("Delete");
        const QString glyph = label == QStringLiteral("Edit")          ? QStringLiteral("✎")
                              : label == QStringLiteral("Copy Lyrics") ? QStringLiteral("⧉")
                              : label == QStringLiteral("Export Song") ? QStringLiteral("⭱")
                                                                       : QStringLiteral("🗑");
        QAction* action = menu->addAction(glyphIcon(glyph, remove ? destructive : plain), label);
        if (remove) {
            action->setObjectName(QStringLiteral("destructive"));
            // The style sheet reaches a single item only through its "default" state: "Delete" takes
            // it so that its label is drawn in the destructive colour.
            menu->setDefaultAction(action);
        }
    }
    menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: 48px; padding: 0 16px; }"
                                       "QMenu::item:default { color: %1; }")
                            .arg(destructive.name()));
    return menu;
}

void LocalLibraryListView::showContextMenu(int row, const QPoint& globalPos)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const std::unique_ptr<QMenu> menu(createContextMenu(this));
    // Held as a copy, because idOf returns a reference into the row and a refresh during exec
    // replaces the rows.
    const QString id = idOf(m_model->rowAt(row));
    QAction* chosen = menu->exec(globalPos);
    if (!chosen)
        return;
    // The list may have changed while the menu was open: find the record again.
    for (int i = 0; i < m_model->rowCount(); ++i) {
        // A match runs the action with the record's current row number. A record deleted meanwhile
        // matches no row, and the choice is dropped.
        if (idOf(m_model->rowAt(i)) == id) {
            runAction(i, chosen->text());
            return;
        }
    }
}

// An unknown label is ignored. "Copy Lyrics" and "Export Song" read the row as a song, and
// std::get would throw for an album or artist; createContextMenu offers them for songs only, and
// other callers have to keep to that.
void LocalLibraryListView::runAction(int row, const QString& action)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    if (action == QStringLiteral("Edit")) {
        editRow(row);
    } else if (action == QStringLiteral("Copy Lyrics")) {
        QApplication::clipboard()->setText(std::get<LocalSong>(m_model->rowAt(row)).content);
    } else if (action == QStringLiteral("Export Song")) {
        if (m_hooks.exportSong)
            m_hooks.exportSong(std::get<LocalSong>(m_model->rowAt(row)));
    } else if (action == QStringLiteral("Delete")) {
        deleteRow(row);
    }
}

void LocalLibraryListView::editRow(int row)
{
    // The view may be destroyed while a dialog is open. The conditions below therefore test self
    // before they read m_hooks, and that order must stay.
    QPointer<LocalLibraryListView> self(this);
    // A copy, since a store change during the dialog makes refresh replace the model's rows, while
    // song, album and artist below still point into this record.
    const LocalLibraryListModel::Row record = m_model->rowAt(row);
    if (const auto* song = std::get_if<LocalSong>(&record)) {
        CreateLocalSongDialog::open(this, m_services, *song);
    } else if (const auto* album = std::get_if<LocalAlbum>(&record)) {
        if (CreateLocalAlbumDialog::open(this, m_services, *album) && self && m_hooks.showSuccess)
            m_hooks.showSuccess(QStringLiteral("Album updated successfully."));
    } else if (const auto* artist = std::get_if<LocalArtist>(&record)) {
        if (CreateLocalArtistDialog::open(this, m_services, *artist) && self && m_hooks.showSuccess)
            m_hooks.showSuccess(QStringLiteral("Artist updated successfully."));
    }
}

void LocalLibraryListView::deleteRow(int row)
{
    const LocalLibraryListModel::Row record = m_model->rowAt(row);
    QString title;
    QString name;
    if (const auto* song = std::get_if<LocalSong>(&record)) {
        title = QStringLiteral("Delete Song");
        name = song->title;
    } else if (const auto* album = std::get_if<LocalAlbum>(&record)) {
        title = QStringLiteral("Delete Album");
        name = album->name;
    } else {
        title = QStringLiteral("Delete Artist");
        name = std::get<LocalArtist>(record).name;
    }
    const QString text = QStringLiteral("Are you sure you want to delete \"%1\"?").arg(name);
    // Cancel ends here, and so does the loss of the view: when it is destroyed while the question
    // is open, its child dialog goes too, and execOwned reports a rejection. The return then
    // touches no member.
    if (!library_dialogs::confirmDelete(this, title, text))
        return;
    const QString id = idOf(record);
    // The deletion runs through the store, and the model is not changed here. The row goes away
    // when the store emits changed and refresh runs, so the list keeps showing what the store
    // holds.
    QFuture<void> removal = m_kind == LocalListKind::songs    ? m_services.songs.deleteSong(id)
                            : m_kind == LocalListKind::albums ? m_services.albums.deleteAlbum(id)
                                                              : m_services.artists.deleteArtist(id);
    // The hook is copied so that the failure callback does not read the view's members, and it may
    // be empty. Success needs no action of its own, as the list follows the store.
    auto failure = m_hooks.showFailure;
    whenDone(
        this, removal, [] {},
        [failure, title](const std::exception_ptr& error) {
            if (failure)
                failure(title + QStringLiteral(" failed: ") +
                        userMessageOf(error, QStringLiteral("the record could not be deleted")));
        });
}

} // namespace orbek
