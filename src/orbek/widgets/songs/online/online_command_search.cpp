/*
 * Searches the songs and artists handed to the constructor and reports the chosen one through a
 * callback. Typing restarts a single-shot timer whose timeout calls refresh(), which rebuilds the
 * list and stores each row's kind, index and texts as item data; PaletteDelegate paints from that
 * data. choose() reads the kind and index back and looks the entry up in m_songs or m_artists,
 * which works because neither list changes after construction. The veil behind the dialog is made
 * and removed by the show and hide events.
 */
#include "orbek/widgets/songs/online/online_command_search.h"

#include "orbek/widgets/shell/shell_icons.h"
#include "orbek/widgets/songs/modal_backdrop.h"
#include "orbek/widgets/songs/online/online_ui.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace orbek {

namespace {

// What refresh() writes and PaletteDelegate and choose() read. The title, artist and key roles are
// set on entries only where they apply; a missing one reads as an empty string.
enum Role
{
    KindRole = Qt::UserRole + 1,
    IndexRole,
    TitleRole,
    ArtistRole,
    KeyRole,
};

// Stored as an int under KindRole. header is 0, which is also what toInt() yields for an item
// without that data, so such an item would be treated as a group title.
enum Kind
{
    header,
    song,
    artist,
    nothing,
};

// Draws an entry as the palette shows it: a group title in small muted capitals; a song with its icon,
// its title, the artist in small muted type beside it and its key in a badge at the right; an artist
// with its icon and name.
class PaletteDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int kind = index.data(KindRole).toInt();
        return QSize(option.rect.width(), kind == header ? 28 : 36);
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const int kind = index.data(KindRole).toInt();
        const QRect r = option.rect;
        // The view uses one painter for all rows, so each way out of this function has to restore
        // it.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QFont font = option.font;
        if (kind == header) {
            font.setPixelSize(11);
            font.setBold(true);
            font.setCapitalization(QFont::AllUppercase);
            p->setFont(font);
            p->setPen(online_ui::muted());
            p->drawText(r.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        // Group titles have returned by now and get no highlight. When a row is both selected and
        // hovered, the stronger selected fill wins.
        if (option.state & (QStyle::State_Selected | QStyle::State_MouseOver)) {
            p->setPen(Qt::NoPen);
            p->setBrush(QColor(255, 255, 255, option.state & QStyle::State_Selected ? 24 : 12));
            p->drawRoundedRect(QRectF(r).adjusted(4, 1, -4, -1), 6, 6);
        }
        if (kind == nothing) {
            font.setPixelSize(13);
            p->setFont(font);
            p->setPen(online_ui::muted());
            p->drawText(r.adjusted(12, 0, -12, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                        index.data(Qt::DisplayRole).toString());
            p->restore();
            return;
        }
        // QRect::center() rounds down, which the + 1 makes up for: in a 36 px row starting at 0
        // the centre is 17, so the icon runs from 10 to 26 with 10 px above and below.
        const QRectF iconBox(r.left() + 12, r.center().y() - 8 + 1, 16, 16);
        paintShellIcon(*p, kind == song ? ShellIcon::music : ShellIcon::person, iconBox, online_ui::muted());
        int left = r.left() + 38;
        int right = r.right() - 12;
        // The badge is drawn before the title because the value it returns, less an 8 px gap,
        // becomes the right limit for the texts.
        const QString key = index.data(KeyRole).toString();
        if (!key.isEmpty())
            right = int(online_ui::paintKeyBadge(*p, key, right, r.center().y(), font)) - 8;
        font.setPixelSize(13);
        font.setWeight(QFont::Medium);
        p->setFont(font);
        // Measured with the painter's own metrics, which are the ones the text is drawn with.
        const QFontMetrics titleMetrics = p->fontMetrics();
        const QString title =
            titleMetrics.elidedText(index.data(TitleRole).toString(), Qt::ElideRight, std::max(0, right - left));
        const QString artist = index.data(ArtistRole).toString();
        // The box of the title as elided, not of the full one, tells where the artist may start.
        const QRect titleBox = titleMetrics.boundingRect(QRect(left, r.top(), std::max(0, right - left), r.height()),
                                                         Qt::AlignLeft | Qt::AlignVCenter, title);
        p->setPen(option.palette.color(QPalette::Text));
        p->drawText(QRect(left, r.top(), std::max(0, right - left), r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    title);
        // QRect::right() is the last pixel inside the box, hence + 1 before the 8 px gap: a 100 px
        // title starting at 38 ends at 137 and the artist starts at 146. With 16 px or less
        // remaining the artist is left out.
        left = titleBox.right() + 1 + 8;
        if (!artist.isEmpty() && right - left > 16) {
            QFont small = option.font;
            small.setPixelSize(11);
            p->setFont(small);
            p->setPen(online_ui::muted());
            p->drawText(QRect(left, r.top(), right - left, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetrics(small).elidedText(artist, Qt::ElideRight, right - left));
        }
        p->restore();
    }
};

} // namespace

OnlineCommandSearch::~OnlineCommandSearch()
{
    // A dialog destroyed while visible is hidden by the base destructor, when this class's
    // hideEvent can no longer be reached, so the veil has to go here. If hideEvent already removed
    // it, the QPointer is null and the delete does nothing.
    delete m_backdrop;
}

void OnlineCommandSearch::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A dialog can get more than one show event; the check keeps a second veil from being laid
    // over the first. After a hide the QPointer is null again, so the next show makes a new one.
    if (!m_backdrop)
        m_backdrop = ModalBackdrop::cover(parentWidget());
}

void OnlineCommandSearch::hideEvent(QHideEvent* event)
{
    delete m_backdrop;
    QDialog::hideEvent(event);
}

OnlineCommandSearch::OnlineCommandSearch(QList<models::Song> songs, QList<models::Artist> artists, QWidget* parent)
    : QDialog(parent), m_songs(std::move(songs)), m_artists(std::move(artists)), m_query(new QLineEdit(this)),
      m_results(new QListWidget(this)), m_debounce(new QTimer(this))
{
    setObjectName("onlineCommandSearch");
    setWindowTitle(QStringLiteral("Search"));
    setModal(true);
    setFixedSize(500, 400);
    auto* column = new QVBoxLayout(this);
    m_query->setObjectName("commandQuery");
    m_query->setPlaceholderText(QStringLiteral("Search songs, artists..."));
    column->addWidget(m_query);
    m_results->setObjectName("commandResults");
    // The list does not take ownership of its delegate, so the delegate is given the list as its
    // parent.
    m_results->setItemDelegate(new PaletteDelegate(m_results));
    m_results->setMouseTracking(true);
    m_results->setFrameShape(QFrame::NoFrame);
    column->addWidget(m_results, 1);
    m_debounce->setSingleShot(true);
    m_debounce->setInterval(debounceMs);
    connect(m_debounce, &QTimer::timeout, this, &OnlineCommandSearch::refresh);
    // start() on a running timer begins the interval anew: keystrokes at 0, 200 and 400 ms lead to
    // a single refresh at 900 ms.
    connect(m_query, &QLineEdit::textChanged, this, [this] { m_debounce->start(); });
    // Return in the query field takes the first song or artist, passing over group titles and the
    // no-match line.
    connect(m_query, &QLineEdit::returnPressed, this, [this] {
        for (int i = 0; i < m_results->count(); ++i) {
            const int kind = m_results->item(i)->data(KindRole).toInt();
            if (kind == song || kind == artist) {
                choose(m_results->item(i));
                return;
            }
        }
    });
    connect(m_results, &QListWidget::itemActivated, this, &OnlineCommandSearch::choose);
    connect(m_results, &QListWidget::itemClicked, this, &OnlineCommandSearch::choose);
    // Called directly, without the delay, so the palette opens with its entries already listed.
    refresh();
    m_query->setFocus();
}

void OnlineCommandSearch::refresh()
{
    m_results->clear();
    const QString query = m_query->text().toLower();
    // Giving the item the list as its parent appends it at once; the code below relies on that
    // when it fetches the last row to add more data.
    auto add = [this](const QString& label, int kind, int index) {
        auto* item = new QListWidgetItem(label, m_results);
        item->setData(KindRole, kind);
        item->setData(IndexRole, index);
        if (kind == header) {
            // Without flags a group title can be neither selected nor activated.
            item->setFlags(Qt::NoItemFlags);
            QFont font = item->font();
            font.setBold(true);
            item->setFont(font);
        }
    };
    // Hits keep the order of the lists and the scan stops at the limit: the first 8 songs for an
    // empty query, up to 10 matching ones otherwise, and up to 6 artists either way. A song
    // matches by title or by artist.
    QList<int> songHits;
    for (int i = 0; i < m_songs.size() && songHits.size() < (query.isEmpty() ? 8 : 10); ++i) {
        const models::Song& s = m_songs.at(i);
        if (query.isEmpty() || s.title.toLower().contains(query) || s.artist.toLower().contains(query))
            songHits << i;
    }
    QList<int> artistHits;
    for (int i = 0; i < m_artists.size() && artistHits.size() < 6; ++i) {
        if (query.isEmpty() || m_artists.at(i).name.toLower().contains(query))
            artistHits << i;
    }
    if (!songHits.isEmpty()) {
        add(QStringLiteral("Songs"), header, -1);
        for (int i : songHits) {
            const models::Song& s = m_songs.at(i);
            // This text is what shownLines() returns; the delegate paints song and artist rows
            // from the separate roles instead.
            QString label = QStringLiteral("\u266B  ") + s.title + QStringLiteral("  \u2014 ") + s.artist;
            if (!s.key.isEmpty())
                label += QStringLiteral("   [") + s.key + QLatin1Char(']');
            add(label, song, i);
            QListWidgetItem* item = m_results->item(m_results->count() - 1);
            item->setData(TitleRole, s.title);
            item->setData(ArtistRole, s.artist);
            item->setData(KeyRole, s.key);
        }
    }
    if (!artistHits.isEmpty()) {
        add(QStringLiteral("Artists"), header, -1);
        for (int i : artistHits) {
            add(QStringLiteral("\u263A  ") + m_artists.at(i).name, artist, i);
            m_results->item(m_results->count() - 1)->setData(TitleRole, m_artists.at(i).name);
        }
    }
    // Only a query that matched nothing gets this message; an empty query over empty lists leaves
    // the palette blank.
    if (!query.isEmpty() && songHits.isEmpty() && artistHits.isEmpty()) {
        add(QStringLiteral("No results"), header, -1);
        add(QStringLiteral("No matches for \"") + query + QLatin1Char('"'), nothing, -1);
    }
}

QStringList OnlineCommandSearch::shownLines() const
{
    QStringList lines;
    for (int i = 0; i < m_results->count(); ++i) {
        const QListWidgetItem* item = m_results->item(i);
        lines << (item->data(KindRole).toInt() == header ? QStringLiteral("# ") + item->text() : item->text());
    }
    return lines;
}

void OnlineCommandSearch::choose(QListWidgetItem* item)
{
    if (!item)
        return;
    const int kind = item->data(KindRole).toInt();
    const int index = item->data(IndexRole).toInt();
    if (kind == song) {
        // The entry and the callback are copied before accept(), since closing the dialog can lead
        // its owner to delete it; after that call no member is touched. Group titles and the
        // no-match line fall through both branches and leave the palette open.
        const models::Song chosen = m_songs.at(index);
        auto callback = onSong;
        accept();
        if (callback)
            callback(chosen);
    } else if (kind == artist) {
        const models::Artist chosen = m_artists.at(index);
        auto callback = onArtist;
        accept();
        if (callback)
            callback(chosen);
    }
}

} // namespace orbek
