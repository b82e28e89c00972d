/*
 * Shows a modal search over songs, local songs and artists and closes with the entry picked.
 * Typing restarts a debounce timer, whose timeout runs recompute(); that searches the lists handed
 * to the constructor and rebuilds the rows. Each row carries its kind, texts and position as item
 * data, which the delegate reads to paint it and choose() reads to find the result again. Rows and
 * m_results therefore have to be replaced together, since a row holds only an index and not the
 * song or artist itself.
 */
#include "orbek/widgets/songs/library_command_search.h"

#include "orbek/widgets/songs/library_dialogs.h"
#include "orbek/widgets/songs/modal_backdrop.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace orbek {

namespace {

enum ItemRole
{
    kindRole = Qt::UserRole + 1, // 0 header, 1 online song, 2 local song, 3 artist, 4 no results
    // Position within the result list of the row's own kind, not the row number: the first local
    // song has 0 however many songs and group titles stand above it.
    indexRole,
    titleRole,
    detailRole,
    keyRole,
};

// Group titles small and muted; entries with their icon, the title, the artist in muted type and
// the key in a small badge (teal for local songs).
class EntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        return {option.rect.width(), index.data(kindRole).toInt() == 0 ? 26 : 36};
    }

    // Paints wholly from the item data and never calls the base class, so the item's own text does
    // not appear on screen. Space is shared out by priority: icon and key badge get their full
    // width, the title takes what it needs of the rest, and the artist gets what is left.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const int kind = index.data(kindRole).toInt();
        const QRect r = option.rect.adjusted(8, 0, -8, 0);
        QFont font = option.font;
        // Group titles return before the highlight is drawn, so they show no hover or selection.
        // This exit needs its own restore() to match the save() above.
        if (kind == 0) {
            font.setPixelSize(11);
            font.setBold(true);
            p->setFont(font);
            p->setPen(QColor(0xFF71717A));
            p->drawText(r.adjusted(0, 6, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, index.data(titleRole).toString());
            p->restore();
            return;
        }
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xFF27272A));
            p->drawRoundedRect(option.rect.adjusted(2, 1, -2, -1), 6, 6);
        }
        const QColor teal(library_dialogs::kTeal);
        const QColor primary(0xFFFAFAFA);
        font.setPixelSize(16);
        p->setFont(font);
        p->setPen(QColor(0xFFA1A1AA));
        const QRect icon(r.left(), r.top(), 22, r.height());
        const QString glyph = kind == 3 ? QStringLiteral("☺") : kind == 4 ? QStringLiteral("∅") : QStringLiteral("♪");
        p->drawText(icon, Qt::AlignCenter, glyph);
        // The dark disc is drawn first to cut the small mark out of the large note beneath it, so
        // the two stay distinguishable.
        if (kind == 2) {
            // A small teal copy of the "My Songs" mark on the note's lower corner.
            const QRectF corner(icon.right() - 7, icon.center().y() + 1, 10, 10);
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(0xFF18181B));
            p->drawEllipse(corner);
            QFont small = option.font;
            small.setPixelSize(9);
            small.setBold(true);
            p->setFont(small);
            p->setPen(teal);
            p->drawText(corner, Qt::AlignCenter, QStringLiteral("♪"));
            p->setFont(font);
        }
        const QString key = index.data(keyRole).toString();
        QFont badgeFont = option.font;
        badgeFont.setPixelSize(11);
        badgeFont.setBold(true);
        // The 14 px are padding around the key text, 7 on each side. Zero stands for no badge in
        // the tests below.
        const int badgeWidth = key.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(key) + 14;
        int x = icon.right() + 8;
        // Keeps 8 px clear before the badge. In a 480 px wide row starting at 0, r runs from 8 to
        // 471 and the text starts at 37; a 24 px badge moves the text limit from 471 to 439,
        // leaving the title up to 402 px.
        const int right = r.right() - (badgeWidth ? badgeWidth + 8 : 0);
        font.setPixelSize(14);
        p->setFont(font);
        p->setPen(primary);
        const QFontMetrics titleMetrics(font);
        const QString title = titleMetrics.elidedText(index.data(titleRole).toString(), Qt::ElideRight, right - x);
        p->drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
        // Measures the elided title, not the full one, so the artist follows directly after what
        // was drawn. A title that fills the row pushes x past the limit, and the artist is then
        // left out.
        x += titleMetrics.horizontalAdvance(title) + 8;
        const QString detail = index.data(detailRole).toString();
        if (!detail.isEmpty() && x < right) {
            QFont muted = option.font;
            muted.setPixelSize(12);
            p->setFont(muted);
            p->setPen(QColor(0xFF71717A));
            p->drawText(QRect(x, r.top(), right - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(muted).elidedText(detail, Qt::ElideRight, right - x));
        }
        if (badgeWidth) {
            const QColor tint = kind == 2 ? teal : primary;
            // The badge background is the text colour at alpha 40 of 255, so one tint sets both.
            QColor fill = tint;
            fill.setAlpha(40);
            const QRect badge(r.right() - badgeWidth, r.center().y() - 10, badgeWidth, 20);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(badge, 6, 6);
            p->setFont(badgeFont);
            p->setPen(tint);
            p->drawText(badge, Qt::AlignCenter, key);
        }
        p->restore();
    }
};

} // namespace

LibraryCommandSearch::~LibraryCommandSearch()
{
    delete m_backdrop;
}

void LibraryCommandSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_backdrop)
        m_backdrop = ModalBackdrop::cover(parentWidget());
}

// Accepting and rejecting both hide the dialog, so the backdrop goes away whichever way it closes.
void LibraryCommandSearch::hideEvent(QHideEvent* event)
{
    delete m_backdrop;
    QDialog::hideEvent(event);
}

LibraryCommandSearch::LibraryCommandSearch(QList<models::Song> onlineSongs, QList<LocalSong> localSongs,
                                           QList<models::Artist> artists, QWidget* parent)
    : QDialog(parent), m_onlineSongs(std::move(onlineSongs)), m_localSongs(std::move(localSongs)),
      m_artists(std::move(artists))
{
    setObjectName(QStringLiteral("libraryCommandSearch"));
    setModal(true);
    setWindowTitle(QStringLiteral("Search"));
    setFixedSize(500, 400);
    setStyleSheet(QStringLiteral("#libraryCommandSearch { background: #111113; border: 1px solid #27272A; }"));
    auto* layout = new QVBoxLayout(this);
    m_query = new QLineEdit(this);
    m_query->setObjectName(QStringLiteral("commandQuery"));
    m_query->setPlaceholderText(QStringLiteral("Search songs, my songs and artists..."));
    layout->addWidget(m_query);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("commandResults"));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setItemDelegate(new EntryDelegate(m_list));
    layout->addWidget(m_list, 1);

    m_debounce.setSingleShot(true);
    m_debounce.setInterval(debounceMs);
    connect(&m_debounce, &QTimer::timeout, this, &LibraryCommandSearch::recompute);
    // Each change restarts the single-shot timer, so the search runs once typing has paused for
    // debounceMs instead of on every key.
    connect(m_query, &QLineEdit::textChanged, this, [this] { m_debounce.start(); });
    connect(m_list, &QListWidget::itemActivated, this, &LibraryCommandSearch::choose);
    connect(m_list, &QListWidget::itemClicked, this, &LibraryCommandSearch::choose);
    // Return in the query field takes the current row, or failing that the first selectable one,
    // so the user need not move focus to the list.
    connect(m_query, &QLineEdit::returnPressed, this, [this] {
        QListWidgetItem* item = m_list->currentItem();
        for (int i = 0; !item && i < m_list->count(); ++i) {
            if (m_list->item(i)->flags() & Qt::ItemIsSelectable)
                item = m_list->item(i);
        }
        if (item)
            choose(item);
    });
    // Fills the list for the still empty query, so the rows are set up before the dialog is first
    // shown.
    recompute();
    m_query->setFocus();
}

// Searches with the current query text and rebuilds all rows. The groups keep a fixed order of
// songs, local songs, artists, and an empty group gets no title.
void LibraryCommandSearch::recompute()
{
    // Drops a pending timeout, so a direct call is not followed by a second, identical search.
    m_debounce.stop();
    m_results = LibraryCommandResults::search(m_query->text(), m_onlineSongs, m_localSongs, m_artists);
    m_list->clear();
    // Giving m_list as parent appends the item and hands it to the list, which deletes it on
    // clear(). Without ItemIsSelectable the title is passed over by the loops that look for a
    // first row to pick.
    const auto header = [this](const QString& title) {
        auto* item = new QListWidgetItem(title, m_list);
        item->setFlags(Qt::ItemIsEnabled);
        item->setData(kindRole, 0);
        item->setData(titleRole, title);
    };
    const auto entry = [this](int kind, int index, const QString& title, const QString& detail, const QString& key,
                              const QString& mark) {
        // This plain text is what shownLines() returns, for example "♪  Title  —  Artist   [G]";
        // the separators for artist and key appear only when those are present.
        QString text = mark + QStringLiteral("  ") + title;
        if (!detail.isEmpty())
            text += QStringLiteral("  —  ") + detail;
        if (!key.isEmpty())
            text += QStringLiteral("   [") + key + QLatin1Char(']');
        auto* item = new QListWidgetItem(text, m_list);
        item->setData(kindRole, kind);
        item->setData(indexRole, index);
        item->setData(titleRole, title);
        item->setData(detailRole, detail);
        item->setData(keyRole, key);
    };
    if (!m_results.songs.isEmpty()) {
        header(QStringLiteral("Songs"));
        for (int i = 0; i < m_results.songs.size(); ++i) {
            const models::Song& song = m_results.songs.at(i);
            entry(1, i, song.title, song.artist, song.key, QStringLiteral("♪"));
        }
    }
    if (!m_results.localSongs.isEmpty()) {
        header(QStringLiteral("My Songs"));
        for (int i = 0; i < m_results.localSongs.size(); ++i) {
            const LocalSong& song = m_results.localSongs.at(i);
            entry(2, i, song.title, song.artist, song.key, QStringLiteral("♪⁺"));
        }
    }
    if (!m_results.artists.isEmpty()) {
        header(QStringLiteral("Artists"));
        for (int i = 0; i < m_results.artists.size(); ++i)
            entry(3, i, m_results.artists.at(i).name, QString(), QString(), QStringLiteral("☺"));
    }
    if (!m_results.noMatches.isEmpty()) {
        header(QStringLiteral("No results"));
        // Keeps the default flags, so this row can be selected, and sets no index because choose()
        // ignores its kind.
        auto* item = new QListWidgetItem(m_results.noMatches, m_list);
        item->setData(kindRole, 4);
        item->setData(titleRole, m_results.noMatches);
    }
    // Preselects the first row that is not a group title, so Return works at once. With songs
    // found that is row 1, below the title in row 0.
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->flags() & Qt::ItemIsSelectable) {
            m_list->setCurrentRow(i);
            break;
        }
    }
}

QStringList LibraryCommandSearch::shownLines() const
{
    QStringList lines;
    for (int i = 0; i < m_list->count(); ++i)
        lines.append(m_list->item(i)->text());
    return lines;
}

// Picks by exact, case-sensitive title and takes the first match in list order, so an online song
// wins over a local song of the same name. Returns false when no row has that title.
bool LibraryCommandSearch::chooseEntry(const QString& title)
{
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem* item = m_list->item(i);
        if (item->data(kindRole).toInt() != 0 && item->data(titleRole).toString() == title) {
            choose(item);
            return true;
        }
    }
    return false;
}

// Handles clicks, activation, Return and chooseEntry() alike. The index is valid because m_results
// has not changed since recompute() built the row.
void LibraryCommandSearch::choose(QListWidgetItem* item)
{
    if (!item)
        return;
    const int index = item->data(indexRole).toInt();
    switch (item->data(kindRole).toInt()) {
    case 1:
        m_choice = m_results.songs.at(index);
        break;
    case 2:
        m_choice = m_results.localSongs.at(index);
        break;
    case 3:
        m_choice = m_results.artists.at(index);
        break;
    default:
        return; // group titles and "No results" do nothing
    }
    // Runs after m_choice is set, so the choice is in place by the time accepted() is emitted or
    // exec() returns.
    accept();
}

} // namespace orbek
