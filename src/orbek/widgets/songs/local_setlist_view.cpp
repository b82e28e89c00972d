/*
 * Shows the local setlists either as a grid of cards or as one opened setlist with its songs, and
 * edits them through modal dialogs. m_selectedSetlist decides which page rebuild() draws: empty
 * means the grid, set means the detail page, which is drawn from that copy and m_setlistSongs and
 * not from the store. Changes go to the setlists state through whenDone, and the callbacks redraw
 * or report through failed(). Work started by a card, a row or a drop is posted with a zero timer,
 * because it can rebuild the widgets that are still handling the event.
 */
#include "orbek/widgets/songs/local_setlist_view.h"

#include "orbek/services/document_error.h"
#include "orbek/services/future_watch.h"
#include "orbek/services/local_setlists_state.h"
#include "orbek/services/local_songs_state.h"
#include "orbek/utils/list_reorder.h"
#include "orbek/utils/plural_text.h"
#include "orbek/utils/term_matcher.h"
#include "orbek/widgets/shell/toast.h"
#include "orbek/widgets/songs/flow_layout.h"
#include "orbek/widgets/songs/hover_grow_slot.h"
#include "orbek/widgets/songs/library_dialogs.h"

#include <QEnterEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

namespace orbek {

namespace {

const QString kTealName = QColor(library_dialogs::kTeal).name();

std::optional<QString> nonEmpty(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
}

// A setlist card: picture area with the song count, name and description; a delete button while
// hovered.
class SetlistCard : public QFrame
{
public:
    // Both callbacks are moved into the card: onTap is kept for mouseReleaseEvent(), onDelete
    // lives in the button's connection. The child widgets must exist before the helpers run, as
    // setIconScale() writes to m_picture and setHovered() to m_delete.
    SetlistCard(const LocalSetlist& setlist, qsizetype songCount, std::function<void()> onTap,
                std::function<void()> onDelete, QWidget* parent)
        : QFrame(parent), m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("setlistCard"));
        // The name label may show a shortened text, so the full name is kept as a property, which
        // cardNames() reads back.
        setProperty("setlistName", setlist.name);
        setFixedSize(200, 244);
        setCursor(Qt::PointingHandCursor);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 8);
        m_picture = new QLabel(QStringLiteral("☰"), this);
        m_picture->setObjectName(QStringLiteral("cardIcon"));
        m_picture->setAlignment(Qt::AlignCenter);
        m_picture->setFixedHeight(170);
        layout->addWidget(m_picture);
        setIconScale(1.0);
        auto* count = new QLabel(plural_text::countWithNoun(songCount, QStringLiteral("song")), m_picture);
        count->setObjectName(QStringLiteral("cardSongCount"));
        count->setStyleSheet(QStringLiteral("background: rgba(0,0,0,160); color: white; border-radius: 8px;"
                                            " padding: 2px 6px; font-size: 11px;"));
        // The badge is in no layout, so adjustSize() has to give it its size before its height can
        // place it 8 px above the picture's lower edge: a height of 20 gives y = 170 - 20 - 8 =
        // 142.
        count->adjustSize();
        count->move(8, 170 - count->height() - 8);
        m_delete = new QPushButton(QStringLiteral("🗑"), this);
        m_delete->setObjectName(QStringLiteral("cardDelete"));
        m_delete->setFixedSize(26, 26);
        m_delete->move(200 - 34, 8);
        m_delete->setStyleSheet(QStringLiteral("background: #DC2626; color: white; border-radius: 13px;"));
        m_delete->hide();
        connect(m_delete, &QPushButton::clicked, this, [onDelete = std::move(onDelete)] { onDelete(); });
        auto* name = new QLabel(this);
        name->setObjectName(QStringLiteral("cardName"));
        name->setText(fontMetrics().elidedText(setlist.name, Qt::ElideRight, 180));
        name->setStyleSheet(QStringLiteral("font-weight: 600; padding: 0 10px;"));
        auto* description = new QLabel(this);
        description->setObjectName(QStringLiteral("cardDescription"));
        description->setText(fontMetrics().elidedText(setlist.description.value_or(QStringLiteral("No description")),
                                                      Qt::ElideRight, 180));
        description->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px; padding: 0 10px;"));
        layout->addWidget(name);
        layout->addWidget(description);
        setHovered(false);
    }

    // The setlist icon grows with the card's hover (1 at rest, 1.1 hovered).
    void setIconScale(qreal scale)
    {
        m_picture->setStyleSheet(QStringLiteral("background: qlineargradient(x1:0,y1:0,x2:1,y2:1, stop:0 %1,"
                                                " stop:1 #00695C); color: white; font-size: %2px;"
                                                " border-top-left-radius: 10px; border-top-right-radius: 10px;")
                                     .arg(kTealName)
                                     .arg(qRound(48 * scale)));
    }

    void setHovered(bool hovered)
    {
        m_hovered = hovered;
        m_delete->setVisible(hovered);
        setStyleSheet(QStringLiteral("#setlistCard { border: 1px solid %1; border-radius: 10px; background: #141416; }")
                          .arg(hovered ? kTealName : QStringLiteral("#27272A")));
    }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void resizeEvent(QResizeEvent* event) override
    {
        QFrame::resizeEvent(event);
        // Keeps the button 8 px from the right edge when the width changes: at 200 it starts at
        // 166 and, being 26 wide, ends at 192.
        m_delete->move(width() - 34, 8);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Labels ignore mouse events, so a click on the picture or the texts arrives here too. The
        // release has to be inside the card, so that pressing and then dragging off cancels the
        // tap.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }

private:
    std::function<void()> m_onTap;
    QLabel* m_picture;
    QPushButton* m_delete;
    bool m_hovered = false;
};

// A song of the opened setlist: position (a note while hovered), tile, title and artist, key, a
// remove button that fades in while hovered, and the drag handle.
class SetlistSongRow : public QWidget
{
public:
    // Created without a parent; buildDetail() hands the row to the list with setItemWidget(),
    // which takes ownership. The number is the position counted from 1, and the row is built anew
    // rather than renumbered when the order changes.
    SetlistSongRow(int number, const LocalSong& song, std::function<void()> onRemove) : m_number(number)
    {
        setObjectName(QStringLiteral("setlistSongRow"));
        setCursor(Qt::PointingHandCursor);
        // A plain QWidget subclass may paint no style sheet background unless this is set, and the
        // hover tint of setHovered() depends on it.
        setAttribute(Qt::WA_StyledBackground);
        auto* rowLayout = new QHBoxLayout(this);
        m_position = new QLabel(QString::number(number), this);
        m_position->setObjectName(QStringLiteral("setlistSongNumber"));
        m_position->setFixedWidth(24);
        rowLayout->addWidget(m_position);
        auto* tile = new QLabel(QStringLiteral("♪"), this);
        tile->setFixedSize(40, 40);
        tile->setAlignment(Qt::AlignCenter);
        tile->setStyleSheet(QStringLiteral("background: #27272A; border-radius: 6px;"));
        rowLayout->addWidget(tile);
        auto* texts = new QVBoxLayout;
        m_title = new QLabel(song.title, this);
        m_title->setObjectName(QStringLiteral("setlistSongTitle"));
        texts->addWidget(m_title);
        if (!song.artist.isEmpty()) {
            auto* artist = new QLabel(song.artist, this);
            artist->setStyleSheet(QStringLiteral("color: #A1A1AA; font-size: 11px;"));
            texts->addWidget(artist);
        }
        rowLayout->addLayout(texts, 1);
        if (!song.key.isEmpty()) {
            auto* key = new QLabel(song.key, this);
            key->setStyleSheet(
                library_dialogs::pillStyle(QColor(library_dialogs::kTeal), 40, QColor(library_dialogs::kTeal), 6));
            rowLayout->addWidget(key);
        }
        auto* remove = new QPushButton(QStringLiteral("×"), this);
        remove->setObjectName(QStringLiteral("setlistSongRemove"));
        remove->setFlat(true);
        remove->setStyleSheet(QStringLiteral("color: #EF4444; border: none; font-size: 16px;"));
        // Opacity is animated instead of visibility, so the button keeps its place in the layout
        // and the other columns do not shift on hover.
        m_fade = new QGraphicsOpacityEffect(remove);
        m_fade->setOpacity(0.0);
        remove->setGraphicsEffect(m_fade);
        connect(remove, &QPushButton::clicked, this, [onRemove = std::move(onRemove)] { onRemove(); });
        rowLayout->addWidget(remove);
        auto* handle = new QLabel(QStringLiteral("⋮⋮"), this);
        handle->setObjectName(QStringLiteral("setlistSongHandle"));
        handle->setCursor(Qt::OpenHandCursor);
        handle->setStyleSheet(QStringLiteral("color: #71717A;"));
        rowLayout->addWidget(handle);
        setHovered(false);
    }

    void setHovered(bool hovered)
    {
        m_position->setText(hovered ? QStringLiteral("♪") : QString::number(m_number));
        m_position->setStyleSheet(QStringLiteral("color: %1;").arg(hovered ? kTealName : QStringLiteral("#71717A")));
        m_title->setStyleSheet(hovered ? QStringLiteral("color: %1;").arg(kTealName) : QString());
        setStyleSheet(hovered
                          ? QStringLiteral("#setlistSongRow { background: rgba(77,182,172,20); border-radius: 8px; }")
                          : QString());
        // No start value is set, so the fade starts from the current opacity: leaving the row at
        // 0.4 fades from 0.4 down to 0 and does not jump to 1 first. The animation deletes itself
        // when it ends.
        auto* fade = new QPropertyAnimation(m_fade, "opacity", this);
        fade->setDuration(150);
        fade->setEndValue(hovered ? 1.0 : 0.0);
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }

private:
    int m_number;
    QLabel* m_position;
    QLabel* m_title;
    QGraphicsOpacityEffect* m_fade;
};

QLabel* bigTitle(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setPixelSize(26);
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Builds a centred page for an empty grid or setlist: the stretches above and below share the
// spare height. An empty hint adds no label. The callers create the button without a parent and
// connect it; afterwards it belongs to the page.
QWidget* emptyState(const QString& title, const QString& hint, QPushButton* button, QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->addStretch(1);
    auto* icon = new QLabel(QStringLiteral("☰"), page);
    icon->setAlignment(Qt::AlignCenter);
    icon->setStyleSheet(QStringLiteral("font-size: 40px; color: %1;").arg(kTealName));
    layout->addWidget(icon);
    auto* titleLabel = new QLabel(title, page);
    titleLabel->setObjectName(QStringLiteral("emptyTitle"));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);
    if (!hint.isEmpty()) {
        auto* hintLabel = new QLabel(hint, page);
        hintLabel->setAlignment(Qt::AlignCenter);
        hintLabel->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
        layout->addWidget(hintLabel);
    }
    button->setParent(page);
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return page;
}

// A row of the add-songs list: the selection mark (a filled teal check or an empty circle), a small
// music-note tile, the title with the artist under it, and the key in a teal chip; a selected row is
// tinted teal.
class AddSongRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        return QSize(option.rect.width(), 52);
    }

    // Draws from left to right: mark, tile, texts, chip. The chip is measured before the texts are
    // drawn, because its width decides where they are cut. Selection comes from selectedRole, not
    // from the view's own selection, which AddSongsDialog turns off. save() and restore() keep
    // pen, brush and font from leaking into the next row.
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const QColor teal(library_dialogs::kTeal);
        const bool selected = index.data(AddSongsDialog::selectedRole).toBool();
        const bool hovered = option.state & QStyle::State_MouseOver;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect row = option.rect.adjusted(2, 2, -2, -2);
        if (selected || hovered) {
            QColor tint = selected ? teal : QColor(0xFF27272A);
            tint.setAlpha(selected ? 38 : 255);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawRoundedRect(row, 8, 8);
        }

        // With an item at y 0 the row spans 2 to 49 and its centre is 25, so the 20 px mark spans
        // 15 to 35 and the 32 px tile starts at 9.
        const QRectF mark(row.left() + 10, row.center().y() - 10, 20, 20);
        if (selected) {
            p->setPen(Qt::NoPen);
            p->setBrush(teal);
            p->drawEllipse(mark);
            p->setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            QPainterPath tick;
            // In a mark at (0, 0) the tick runs from (5.5, 10) over (8.5, 13.5) to (15, 6.5). The
            // brush is cleared before drawing, as drawPath() would otherwise fill the open shape.
            tick.moveTo(mark.left() + 5.5, mark.center().y());
            tick.lineTo(mark.left() + 8.5, mark.center().y() + 3.5);
            tick.lineTo(mark.right() - 5, mark.top() + 6.5);
            p->setBrush(Qt::NoBrush);
            p->drawPath(tick);
        } else {
            p->setPen(QPen(QColor(0xFF71717A), 1.6));
            p->setBrush(Qt::NoBrush);
            p->drawEllipse(mark.adjusted(1, 1, -1, -1));
        }

        const QRect tile(int(mark.right()) + 10, row.center().y() - 16, 32, 32);
        p->setPen(Qt::NoPen);
        p->setBrush(QColor(0xFF27272A));
        p->drawRoundedRect(tile, 6, 6);
        QFont glyph = option.font;
        glyph.setPixelSize(16);
        p->setFont(glyph);
        p->setPen(teal);
        p->drawText(tile, Qt::AlignCenter, QStringLiteral("♪"));

        const QString key = index.data(AddSongsDialog::keyRole).toString();
        QFont chipFont = option.font;
        chipFont.setPixelSize(11);
        chipFont.setBold(true);
        // The 16 px are the chip's inner margin, 8 on either side. A width of 0 stands for a song
        // without a key: no space is reserved and no chip is drawn. A key 12 px wide gives a chip
        // of 28, and the texts end 10 + 28 + 8 = 46 px before the row's right edge.
        const int chipWidth = key.isEmpty() ? 0 : QFontMetrics(chipFont).horizontalAdvance(key) + 16;
        const int textLeft = tile.right() + 12;
        const int textRight = row.right() - 10 - (chipWidth ? chipWidth + 8 : 0);
        const QString artist = index.data(AddSongsDialog::artistRole).toString();
        QFont titleFont = option.font;
        titleFont.setPixelSize(14);
        titleFont.setWeight(QFont::DemiBold);
        const QFontMetrics titleMetrics(titleFont);
        // A title on its own is centred; with an artist it starts 6 px below the row's top to
        // leave room for the second line. In an item at y 0 a title 20 px high starts at 8 and the
        // artist at 8 + 20 + 1 = 29.
        const int titleTop = artist.isEmpty() ? row.center().y() - titleMetrics.height() / 2 : row.top() + 6;
        p->setFont(titleFont);
        p->setPen(QColor(0xFFFAFAFA));
        p->drawText(
            QRect(textLeft, titleTop, textRight - textLeft, titleMetrics.height()), Qt::AlignLeft,
            titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textRight - textLeft));
        if (!artist.isEmpty()) {
            QFont artistFont = option.font;
            artistFont.setPixelSize(12);
            const QFontMetrics artistMetrics(artistFont);
            p->setFont(artistFont);
            p->setPen(QColor(0xFFA1A1AA));
            p->drawText(
                QRect(textLeft, titleTop + titleMetrics.height() + 1, textRight - textLeft, artistMetrics.height()),
                Qt::AlignLeft, artistMetrics.elidedText(artist, Qt::ElideRight, textRight - textLeft));
        }
        if (chipWidth) {
            const QRect chip(row.right() - 10 - chipWidth, row.center().y() - 10, chipWidth, 20);
            QColor fill = teal;
            fill.setAlpha(40);
            p->setPen(Qt::NoPen);
            p->setBrush(fill);
            p->drawRoundedRect(chip, 6, 6);
            p->setFont(chipFont);
            p->setPen(teal);
            p->drawText(chip, Qt::AlignCenter, key);
        }
        p->restore();
    }
};

} // namespace

// The same dialog creates and edits; the title and the confirm text tell the two apart. Confirming
// does not close it: it emits confirmed() and stays open, so that the caller can accept it after
// the store has saved, or leave the typed text in place for another try after a failure.
SetlistNameDialog::SetlistNameDialog(const QString& title, const QString& confirm, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("setlistNameDialog"));
    setWindowTitle(title);
    setModal(true);
    setFixedWidth(400);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(title, this);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("setlistName"));
    m_name->setPlaceholderText(QStringLiteral("Setlist name"));
    layout->addWidget(m_name);
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("setlistDescription"));
    m_description->setPlaceholderText(QStringLiteral("Description (optional)"));
    m_description->setFixedHeight(56);
    layout->addWidget(m_description);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = library_dialogs::outlineButton(QStringLiteral("Cancel"), this);
    m_confirm = library_dialogs::primaryButton(confirm, this);
    m_confirm->setObjectName(QStringLiteral("setlistConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_confirm);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // A name of only spaces is ignored and the dialog stays as it is. The name is trimmed
        // before it is sent: " Gig " becomes "Gig".
        if (m_name->text().trimmed().isEmpty())
            return;
        emit confirmed(m_name->text().trimmed(), nonEmpty(m_description->toPlainText()));
    });
}

// available holds the songs that may be offered, which rebuild() filters by the search.
// m_selection holds the chosen ids in the order they were clicked, and the marks, the count and
// the Add button are all derived from it.
AddSongsDialog::AddSongsDialog(QList<LocalSong> available, QWidget* parent)
    : QDialog(parent), m_available(std::move(available))
{
    setObjectName(QStringLiteral("addSongsDialog"));
    setWindowTitle(QStringLiteral("Add Songs"));
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QStringLiteral("Add Songs"), this);
    QFont font = heading->font();
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* content = new QWidget(this);
    content->setFixedSize(500, 400);
    auto* contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    m_search = new QLineEdit(content);
    m_search->setObjectName(QStringLiteral("addSongsSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search songs..."));
    contentLayout->addWidget(m_search);
    m_list = new QListWidget(content);
    m_list->setObjectName(QStringLiteral("addSongsList"));
    m_list->setItemDelegate(new AddSongRowDelegate(m_list));
    m_list->setMouseTracking(true);
    m_list->setFrameShape(QFrame::NoFrame);
    // The view's own selection is off; clicks toggle ids in m_selection, so a choice survives the
    // list being refilled while typing.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    contentLayout->addWidget(m_list, 1);
    m_empty = new QLabel(QStringLiteral("No songs available"), content);
    m_empty->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(m_empty, 1);
    m_selected = new QLabel(content);
    m_selected->setObjectName(QStringLiteral("addSongsSelected"));
    m_selected->setStyleSheet(QStringLiteral("color: %1;").arg(kTealName));
    contentLayout->addWidget(m_selected);
    layout->addWidget(content);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    QPushButton* cancel = library_dialogs::outlineButton(QStringLiteral("Cancel"), this);
    m_add = library_dialogs::primaryButton(QStringLiteral("Add "), this);
    m_add->setObjectName(QStringLiteral("addSongsConfirm"));
    buttons->addWidget(cancel);
    buttons->addWidget(m_add);
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_add, &QPushButton::clicked, this, [this] {
        if (!m_selection.isEmpty())
            emit confirmed(m_selection);
    });
    connect(m_search, &QLineEdit::textChanged, this, &AddSongsDialog::rebuild);
    // toString() gives a copy of the id, which toggle() needs: its rebuild() deletes the item that
    // was clicked.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { toggle(item->data(Qt::UserRole).toString()); });
    m_search->setFocus();
    rebuild();
}

QString AddSongsDialog::selectionText() const
{
    return m_selection.isEmpty()
               ? QString()
               : plural_text::countWithNoun(m_selection.size(), QStringLiteral("song")) + QStringLiteral(" selected");
}

void AddSongsDialog::toggle(const QString& songId)
{
    // removeOne() reports whether the id was there: if it was, the click has deselected the song,
    // otherwise the id goes to the end. So a song deselected and chosen again moves last in the
    // ids that confirmed() carries.
    if (!m_selection.removeOne(songId))
        m_selection.append(songId);
    rebuild();
}

// Refills the list for the current search and brings the count line and the Add button in step
// with m_selection; runs on typing and after toggling. A chosen song that the search hides stays
// chosen and still counts: with two chosen and one hidden the button reads "Add (2)".
void AddSongsDialog::rebuild()
{
    const TermMatcher matcher(m_search->text());
    m_list->clear();
    for (const LocalSong& song : m_available) {
        if (!matcher.matches(song.title, song.artist))
            continue;
        auto* item = new QListWidgetItem(song.title, m_list);
        item->setData(Qt::UserRole, song.id);
        item->setData(selectedRole, m_selection.contains(song.id));
        item->setData(artistRole, song.artist);
        item->setData(keyRole, song.key);
    }
    m_list->setVisible(m_list->count() > 0);
    m_empty->setVisible(m_list->count() == 0);
    m_selected->setText(selectionText());
    m_selected->setVisible(!m_selection.isEmpty());
    m_add->setEnabled(!m_selection.isEmpty());
    m_add->setText(m_selection.isEmpty() ? QStringLiteral("Add ") : QStringLiteral("Add (%1)").arg(m_selection.size()));
}

// Builds both pages once; later calls switch pages and refill cards, rows and labels. The setlists
// state is a QObject and cannot be copied, so services, though passed by value, refers to it: the
// state has to outlive the view.
LocalSetlistView::LocalSetlistView(SongsLibraryServices services, QWidget* parent)
    : QWidget(parent), m_services(services)
{
    setObjectName(QStringLiteral("localSetlistView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The page order is used by number: buildGrid() shows index 0 and buildDetail() index 1, so
    // the grid has to be added first.
    m_pages = new QStackedWidget(this);
    layout->addWidget(m_pages);

    // The grid page.
    auto* grid = new QWidget(m_pages);
    auto* gridLayout = new QVBoxLayout(grid);
    gridLayout->setContentsMargins(24, 20, 24, 16);
    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->addWidget(bigTitle(QStringLiteral("My Setlists"), grid));
    m_count = new QLabel(grid);
    m_count->setObjectName(QStringLiteral("setlistCount"));
    m_count->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    titles->addWidget(m_count);
    header->addLayout(titles, 1);
    QPushButton* create = library_dialogs::primaryButton(QStringLiteral("+ New Setlist"), grid);
    create->setObjectName(QStringLiteral("newSetlist"));
    header->addWidget(create, 0, Qt::AlignVCenter);
    gridLayout->addLayout(header);
    connect(create, &QPushButton::clicked, this, &LocalSetlistView::showCreateDialog);
    // Its pages are also chosen by number in buildGrid(): 0 is the spinner, 1 the empty state, 2
    // the scrolled cards.
    m_gridBody = new QStackedWidget(grid);
    auto* spinnerPage = new QWidget(m_gridBody);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    auto* spinner = new QProgressBar(spinnerPage);
    spinner->setRange(0, 0);
    spinner->setMaximumWidth(200);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    m_gridBody->addWidget(spinnerPage);
    QPushButton* emptyCreate = library_dialogs::primaryButton(QStringLiteral("Create Setlist"));
    emptyCreate->setObjectName(QStringLiteral("emptyCreateSetlist"));
    connect(emptyCreate, &QPushButton::clicked, this, &LocalSetlistView::showCreateDialog);
    m_gridBody->addWidget(emptyState(QStringLiteral("No setlists yet"),
                                     QStringLiteral("Create a setlist to organize your songs"), emptyCreate,
                                     m_gridBody));
    auto* scroll = new QScrollArea(m_gridBody);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cards->setObjectName(QStringLiteral("setlistCards"));
    m_cardLayout = new FlowLayout(m_cards, 16);
    scroll->setWidget(m_cards);
    m_gridBody->addWidget(scroll);
    gridLayout->addWidget(m_gridBody, 1);
    m_pages->addWidget(grid);

    // The detail page.
    auto* detail = new QWidget(m_pages);
    auto* detailLayout = new QVBoxLayout(detail);
    detailLayout->setContentsMargins(0, 0, 0, 0);
    auto* detailHeader = new QFrame(detail);
    detailHeader->setObjectName(QStringLiteral("setlistHeader"));
    detailHeader->setFixedHeight(140);
    detailHeader->setStyleSheet(QStringLiteral("#setlistHeader { background: qlineargradient(x1:0,y1:0,x2:0,y2:1,"
                                               " stop:0 rgba(77,182,172,50), stop:1 #09090B); }"));
    auto* headerRow = new QHBoxLayout(detailHeader);
    auto* back = new QPushButton(QStringLiteral("←"), detailHeader);
    back->setObjectName(QStringLiteral("setlistBack"));
    back->setFlat(true);
    headerRow->addWidget(back, 0, Qt::AlignTop);
    connect(back, &QPushButton::clicked, this, &LocalSetlistView::backToGrid);
    auto* tile = new QLabel(QStringLiteral("☰"), detailHeader);
    tile->setFixedSize(90, 90);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(
        QStringLiteral("background: %1; color: white; font-size: 36px; border-radius: 10px;").arg(kTealName));
    headerRow->addWidget(tile);
    auto* detailTexts = new QVBoxLayout;
    m_detailName = bigTitle(QString(), detailHeader);
    m_detailName->setObjectName(QStringLiteral("setlistDetailName"));
    m_detailLine = new QLabel(detailHeader);
    m_detailLine->setObjectName(QStringLiteral("setlistDetailLine"));
    m_detailLine->setStyleSheet(QStringLiteral("color: #A1A1AA;"));
    detailTexts->addStretch(1);
    detailTexts->addWidget(m_detailName);
    detailTexts->addWidget(m_detailLine);
    detailTexts->addStretch(1);
    headerRow->addLayout(detailTexts, 1);
    auto* addSongs = new QPushButton(QStringLiteral("+ Add Songs"), detailHeader);
    addSongs->setObjectName(QStringLiteral("setlistAddSongs"));
    addSongs->setStyleSheet(
        QStringLiteral("background: %1; color: white; border-radius: 6px; padding: 6px 12px;").arg(kTealName));
    headerRow->addWidget(addSongs);
    auto* edit = new QPushButton(QStringLiteral("✎"), detailHeader);
    edit->setObjectName(QStringLiteral("setlistEdit"));
    headerRow->addWidget(edit);
    connect(addSongs, &QPushButton::clicked, this, &LocalSetlistView::showAddSongsDialog);
    connect(edit, &QPushButton::clicked, this, &LocalSetlistView::showEditDialog);
    detailLayout->addWidget(detailHeader);
    // Page 0 is the empty state and page 1 the song list; buildDetail() picks by whether
    // m_setlistSongs is empty.
    m_detailBody = new QStackedWidget(detail);
    QPushButton* emptyAdd = library_dialogs::primaryButton(QStringLiteral("Add Songs"));
    connect(emptyAdd, &QPushButton::clicked, this, &LocalSetlistView::showAddSongsDialog);
    m_detailBody->addWidget(emptyState(QStringLiteral("No songs in this setlist"), QString(), emptyAdd, m_detailBody));
    m_songList = new QListWidget(m_detailBody);
    m_songList->setObjectName(QStringLiteral("setlistSongs"));
    // A drop moves the item inside the list widget only; m_setlistSongs and the store learn of it
    // through rowsMoved and reorder().
    m_songList->setDragDropMode(QAbstractItemView::InternalMove);
    m_songList->setDefaultDropAction(Qt::MoveAction);
    m_songList->setFrameShape(QFrame::NoFrame);
    m_detailBody->addWidget(m_songList);
    detailLayout->addWidget(m_detailBody, 1);
    m_pages->addWidget(detail);
    // Rows are dragged by their handle only (the column at the row's right end).
    m_songList->viewport()->installEventFilter(this);
    // row is the place the item is put in front of, counted before it leaves its old one: dragging
    // the first of three rows to the end gives start 0 and row 3. reorder() rebuilds the list, so
    // it is posted to run after the drop has finished with the items.
    connect(m_songList->model(), &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int row) {
                QTimer::singleShot(0, this, [this, start, row] { reorder(start, row); });
            });
    connect(m_songList, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        const int row = m_songList->row(item);
        if (row >= 0 && row < m_setlistSongs.size())
            emit songTapped(m_setlistSongs.at(row));
    });

    // A change in the store redraws the current page. The grid reads the store again, while the
    // detail page draws the cached copy, which refreshDetail() renews.
    connect(&m_services.setlists, &LocalSetlistsState::changed, this, &LocalSetlistView::rebuild);
    rebuild();
}

// Runs before the list handles the press, because the filter installed last is called first, so
// dragging is already on or off when the list sees it. The press itself is passed on.
bool LocalSetlistView::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_songList->viewport() && event->type() == QEvent::MouseButtonPress) {
        const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
        // Only the right 40 px count as the handle: in a viewport 600 px wide a press at x = 560
        // or beyond can start a drag. A press on a row's labels arrives here too, in viewport
        // coordinates, since they leave it unhandled.
        m_songList->setDragEnabled(pos.x() >= m_songList->viewport()->width() - 40);
    }
    return QWidget::eventFilter(watched, event);
}

QString LocalSetlistView::countText() const
{
    return m_count->text();
}

QStringList LocalSetlistView::cardNames() const
{
    QStringList names;
    for (int i = 0; i < m_cardLayout->count(); ++i) {
        if (auto* slot = qobject_cast<HoverGrowSlot*>(m_cardLayout->itemAt(i)->widget()))
            names.append(slot->card()->property("setlistName").toString());
    }
    return names;
}

void LocalSetlistView::rebuild()
{
    if (m_selectedSetlist)
        buildDetail();
    else
        buildGrid();
}

// Replaces the cards on each call, so no pointer to a card may be held across a rebuild. The
// spinner is shown only while there is nothing else to show: a reload with setlists present keeps
// the cards up.
void LocalSetlistView::buildGrid()
{
    m_pages->setCurrentIndex(0);
    const QList<LocalSetlist>& setlists = m_services.setlists.setlists();
    m_count->setText(plural_text::countWithNoun(setlists.size(), QStringLiteral("setlist")));
    m_cardLayout->clear();
    if (setlists.isEmpty()) {
        m_gridBody->setCurrentIndex(m_services.setlists.isLoading() ? 0 : 1);
        return;
    }
    m_gridBody->setCurrentIndex(2);
    // The callbacks hold the view through a QPointer and the setlist by value, since the list in
    // the store can change before a click. The zero timer lets the card finish its mouse event
    // first; a delete can lead back to buildGrid(), which clears the cards.
    QPointer<LocalSetlistView> self(this);
    for (const LocalSetlist& setlist : setlists) {
        const qsizetype count = m_services.setlists.getSetlistSongs(setlist.id).size();
        auto* card = new SetlistCard(
            setlist, count,
            [self, setlist] {
                if (self)
                    QTimer::singleShot(0, self, [self, setlist] { self->openDetail(setlist); });
            },
            [self, setlist] {
                if (self)
                    QTimer::singleShot(0, self, [self, setlist] { self->confirmDelete(setlist); });
            },
            nullptr);
        // The card grows to 103 % about its centre while hovered, its icon to 110 %.
        auto* slot = new HoverGrowSlot(card, 1.03, m_cards);
        // Half way, a progress of 0.5 gives a scale of 1.05 and an icon of qRound(50.4) = 50 px.
        slot->onProgress = [card](qreal progress) { card->setIconScale(1.0 + 0.1 * progress); };
        slot->setShadowColour(QColor(77, 182, 172, 90));
        m_cardLayout->addWidget(slot);
    }
    m_cards->updateGeometry();
}

// Draws the opened setlist from m_selectedSetlist and m_setlistSongs; both must be up to date
// before the call, as nothing is read from the store here. m_selectedSetlist must be set, which
// rebuild() checks.
void LocalSetlistView::buildDetail()
{
    m_pages->setCurrentIndex(1);
    const LocalSetlist& setlist = *m_selectedSetlist;
    m_detailName->setText(setlist.name);
    QString line = plural_text::countWithNoun(m_setlistSongs.size(), QStringLiteral("song"));
    if (setlist.description && !setlist.description->isEmpty())
        line += QStringLiteral("  •  ") + *setlist.description;
    m_detailLine->setText(line);
    {
        // Clearing is done with the model's signals blocked, so the view hears nothing of it;
        // reset() then makes the view drop its old rows and their widgets in one go. The block
        // ends with this scope, because the view has to hear of the items added below.
        const QSignalBlocker block(m_songList->model());
        m_songList->clear();
    }
    m_songList->reset();
    m_detailBody->setCurrentIndex(m_setlistSongs.isEmpty() ? 0 : 1);
    for (int i = 0; i < m_setlistSongs.size(); ++i) {
        const LocalSong& song = m_setlistSongs.at(i);
        auto* item = new QListWidgetItem(m_songList);
        item->setData(Qt::UserRole, song.id);
        // The item does not take its height from the row widget, so 56 px is set by hand.
        item->setSizeHint(QSize(200, 56));
        const QString id = song.id;
        // The id is copied because song refers into m_setlistSongs, which refreshDetail()
        // replaces. The removal is posted, as it ends in a rebuild that deletes the row whose
        // button was clicked.
        auto* row = new SetlistSongRow(i + 1, song,
                                       [this, id] { QTimer::singleShot(0, this, [this, id] { removeSong(id); }); });
        m_songList->setItemWidget(item, row);
    }
}

// Keeps its own copy of the setlist and reads the songs before rebuild(), which then picks the
// detail page because m_selectedSetlist is set. Used for a tapped card and for a setlist just
// created.
void LocalSetlistView::openDetail(const LocalSetlist& setlist)
{
    m_selectedSetlist = setlist;
    m_setlistSongs = m_services.setlists.getSetlistSongs(setlist.id);
    rebuild();
}

// Resetting m_selectedSetlist is what makes rebuild() choose the grid; the cached songs are
// dropped with it.
void LocalSetlistView::backToGrid()
{
    m_selectedSetlist.reset();
    m_setlistSongs.clear();
    rebuild();
}

// Reads the opened setlist and its songs again after the store has changed. The copy has to be
// renewed as well as the songs: showAddSongsDialog() uses its songIds to leave out songs already
// in the setlist. If the store has no setlist with this id, nothing is redrawn.
void LocalSetlistView::refreshDetail()
{
    if (!m_selectedSetlist)
        return;
    const std::optional<LocalSetlist> found = m_services.setlists.getSetlistById(m_selectedSetlist->id);
    if (!found)
        return;
    m_selectedSetlist = found;
    m_setlistSongs = m_services.setlists.getSetlistSongs(found->id);
    rebuild();
}

void LocalSetlistView::failed(const QString& what, const std::exception_ptr& error)
{
    Toast::show(this, Toast::Kind::failure, what, userMessageOf(error, QStringLiteral("The setlist was not saved.")));
}

void LocalSetlistView::showCreateDialog()
{
    auto* dialog = new SetlistNameDialog(QStringLiteral("Create Setlist"), QStringLiteral("Create"), this);
    connect(dialog, &SetlistNameDialog::confirmed, dialog,
            [this, dialog](const QString& name, const std::optional<QString>& description) {
                // Off while the store works, so that a second click cannot create the setlist
                // twice; a failure turns it on again.
                dialog->confirmButton()->setEnabled(false);
                whenDone(
                    dialog, m_services.setlists.createSetlist(name, description),
                    [this, dialog](const LocalSetlist& setlist) {
                        dialog->accept();
                        openDetail(setlist);
                    },
                    [this, dialog](const std::exception_ptr& error) {
                        dialog->confirmButton()->setEnabled(true);
                        failed(QStringLiteral("Create Failed"), error);
                    });
            });
    library_dialogs::execOwned(dialog);
}

void LocalSetlistView::showEditDialog()
{
    if (!m_selectedSetlist)
        return;
    auto* dialog = new SetlistNameDialog(QStringLiteral("Edit Setlist"), QStringLiteral("Save"), this);
    // The fields start with the stored values; a missing description shows as an empty field,
    // which nonEmpty() turns back into nullopt on saving.
    dialog->nameField()->setText(m_selectedSetlist->name);
    dialog->descriptionField()->setPlainText(m_selectedSetlist->description.value_or(QString()));
    connect(dialog, &SetlistNameDialog::confirmed, dialog,
            [this, dialog](const QString& name, const std::optional<QString>& description) {
                // An emptied description clears the stored one.
                LocalSetlist copy = m_selectedSetlist->copyWith({.name = name});
                copy.description = description;
                dialog->confirmButton()->setEnabled(false);
                whenDone(
                    dialog, m_services.setlists.updateSetlist(copy),
                    [this, dialog, copy] {
                        // The detail page is drawn from m_selectedSetlist, so the copy has to go
                        // in before rebuild(); otherwise the old name would stay on screen. It is
                        // replaced only after the store has accepted the update.
                        m_selectedSetlist = copy;
                        rebuild();
                        dialog->accept();
                    },
                    [this, dialog](const std::exception_ptr& error) {
                        dialog->confirmButton()->setEnabled(true);
                        failed(QStringLiteral("Save Failed"), error);
                    });
            });
    library_dialogs::execOwned(dialog);
}

void LocalSetlistView::showAddSongsDialog()
{
    if (!m_selectedSetlist)
        return;
    // Holds only the songs that are not in the setlist yet: with a, b and c in the library and b
    // in the setlist, the dialog lists a and c.
    QList<LocalSong> available;
    for (const LocalSong& song : m_services.songs.songs()) {
        if (!m_selectedSetlist->songIds.contains(song.id))
            available.append(song);
    }
    auto* dialog = new AddSongsDialog(available, this);
    const QString setlistId = m_selectedSetlist->id;
    connect(dialog, &AddSongsDialog::confirmed, dialog, [this, dialog, setlistId](const QStringList& ids) {
        dialog->addButton()->setEnabled(false);
        whenDone(
            dialog, m_services.setlists.addSongsToSetlist(setlistId, ids),
            [this, dialog] {
                refreshDetail();
                dialog->accept();
            },
            [this, dialog](const std::exception_ptr& error) {
                dialog->addButton()->setEnabled(true);
                failed(QStringLiteral("Add Failed"), error);
            });
    });
    library_dialogs::execOwned(dialog);
}

void LocalSetlistView::confirmDelete(const LocalSetlist& setlist)
{
    // The question returns an answer and so waits for the user, and the view can be destroyed
    // meanwhile; self is checked after it, before a member is used.
    QPointer<LocalSetlistView> self(this);
    if (!library_dialogs::confirmDelete(this, QStringLiteral("Delete Setlist"),
                                        QStringLiteral("Delete \"%1\"? This cannot be undone.").arg(setlist.name)) ||
        !self)
        return;
    whenDone(
        this, m_services.setlists.deleteSetlist(setlist.id), [] {},
        [this](const std::exception_ptr& error) { failed(QStringLiteral("Delete Failed"), error); });
}

// Runs from a zero timer, so the view may have gone back to the grid in between; the check then
// drops the removal. The page is redrawn only after the store has removed the song.
void LocalSetlistView::removeSong(const QString& songId)
{
    if (!m_selectedSetlist)
        return;
    whenDone(
        this, m_services.setlists.removeSongFromSetlist(m_selectedSetlist->id, songId), [this] { refreshDetail(); },
        [this](const std::exception_ptr& error) { failed(QStringLiteral("Remove Failed"), error); });
}

// from and to come from rowsMoved unchanged. When apply() returns false, the list widget may still
// show the dropped order, so rebuild() draws the rows from m_setlistSongs again. If the setlist
// was closed before the posted call ran, rebuild() draws the grid and nothing is sent to the
// store.
void LocalSetlistView::reorder(int from, int to)
{
    if (!m_selectedSetlist || !list_reorder::apply(m_setlistSongs, from, to)) {
        rebuild();
        return;
    }
    QStringList ids;
    for (const LocalSong& song : m_setlistSongs)
        ids.append(song.id);
    // Drawn before the store answers, so the positions are right at once: the rows carry fixed
    // numbers and have to be made anew. The store then gets the ids as the complete new order.
    rebuild();
    whenDone(
        this, m_services.setlists.reorderSetlistSongs(m_selectedSetlist->id, ids), [] {},
        [this](const std::exception_ptr& error) { failed(QStringLiteral("Reorder Failed"), error); });
}

} // namespace orbek
