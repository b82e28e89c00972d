/*
 * Shows the Bible panel's verses as a scrolling list of cards and turns mouse gestures into calls
 * on the panel. The model holds no rows of its own: it reads the panel's shown verses whenever it
 * is asked, so reload() or refresh() has to follow a change there. The delegate measures and
 * paints with the same fonts and widths, and the two must stay in step. In the view a press
 * remembers a row, a release starts a timer, and the timeout passes the click on; a double click
 * or a drag stops that timer first.
 */
#include "orbek/widgets/scripture/verse_card_list.h"

#include "common/json_read.h"
#include "orbek/services/bible_panel_model.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/widgets/shell/svg_icon.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orbek {

namespace {

constexpr QRgb kAccent = 0xFF9C27B0;
constexpr int kGap = 3; // between cards
constexpr int kPad = 8; // inside a card
constexpr int kNumberWidth = 26;

QFont textFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(12);
    return f;
}

QFont referenceFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(10);
    f.setItalic(true);
    return f;
}

QFont numberFont(const QFont& base)
{
    QFont f = base;
    f.setPixelSize(11);
    f.setBold(true);
    return f;
}

// The width the verse text wraps at, used for both measuring and painting so that the lines break
// alike. The viewport's width is preferred to the option's rectangle. A 300 pixel viewport gives
// 300 - 16 - 26 = 258; the floor of 40 keeps the width positive in a very narrow view.
int textWidth(const QStyleOptionViewItem& option)
{
    int width = option.rect.width();
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        width = view->viewport()->width();
    return std::max(40, width - 2 * kPad - kNumberWidth);
}

} // namespace

// ---- model -----------------------------------------------------------------------------------

VerseCardModel::VerseCardModel(BiblePanelModel& panel, QObject* parent) : QAbstractListModel(parent), m_panel(panel) {}

int VerseCardModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(m_panel.shownVerses().size());
}

QVariant VerseCardModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const BibleVerse& verse = verseAt(index.row());
    if (role == Qt::DisplayRole)
        return verse.text;
    if (role == Qt::ToolTipRole)
        return m_panel.shortReference(verse);
    return {};
}

void VerseCardModel::reload()
{
    // The rows live in the panel, so there is nothing to change between the two calls; the reset
    // makes the view ask for row count and heights again.
    beginResetModel();
    endResetModel();
}

void VerseCardModel::refresh()
{
    // With no rows the last index would be row -1, which is not a valid index.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1));
}

// The row must lie within the panel's current list; callers that kept a row for a while check it
// against rowCount() first.
const BibleVerse& VerseCardModel::verseAt(int row) const
{
    return m_panel.shownVerses().at(row);
}

// ---- delegate --------------------------------------------------------------------------------

QSize VerseCardDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* cards = qobject_cast<const VerseCardModel*>(index.model());
    if (!cards)
        return {};
    const BibleVerse& verse = cards->verseAt(index.row());
    const int width = textWidth(option);
    // Plain text, whatever the verse holds: no rich text is ever interpreted.
    const QFontMetrics text(textFont(option.font));
    // The huge height leaves the text free to wrap, so the width alone decides the number of
    // lines.
    int height = text.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, verse.text).height();
    if (cards->panel().isSearching())
        height += QFontMetrics(referenceFont(option.font)).height() + 2;
    // Adding back what textWidth() took off gives the full row width, 258 + 16 + 26 = 300. Text 45
    // pixels high makes a row of 45 + 16 + 3 = 64.
    return {width + 2 * kPad + kNumberWidth, height + 2 * kPad + kGap};
}

void VerseCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* cards = qobject_cast<const VerseCardModel*>(index.model());
    if (!cards)
        return;
    const BiblePanelModel& panel = cards->panel();
    const BibleVerse& verse = cards->verseAt(index.row());
    const bool selected = panel.isSelected(verse);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // One pixel on each side leaves room for the outline, and the gap to the next card is taken
    // from the bottom of the row: a 64 pixel row holds a 59 pixel card.
    const QRectF card = QRectF(option.rect).adjusted(1, 1, -1, -1 - kGap);
    QPainterPath path;
    path.addRoundedRect(card, 6, 6);
    painter->fillPath(path, QColor(selected ? 0xFF2A1A3A : 0xFF161616));
    painter->setPen(QPen(QColor(selected ? kAccent : 0xFF2A2A2A), selected ? 1.5 : 1.0));
    painter->drawPath(path);

    int y = option.rect.top() + kPad;
    const int left = option.rect.left() + kPad;
    const int width = textWidth(option);
    if (panel.isSearching()) {
        painter->setFont(referenceFont(option.font));
        painter->setPen(QColor(0xFFAAAAAA));
        const int h = QFontMetrics(painter->font()).height();
        // The reference may also use the number column, since the number starts on the line below
        // it.
        painter->drawText(QRect(left, y, width + kNumberWidth, h), Qt::AlignLeft | Qt::AlignVCenter,
                          panel.shortReference(verse));
        // The same height plus 2 that sizeHint() adds in search results; if they differ, the verse
        // text no longer fits its row.
        y += h + 2;
    }
    painter->setFont(numberFont(option.font));
    painter->setPen(QColor(kAccent));
    painter->drawText(QRect(left, y, kNumberWidth, 20), Qt::AlignLeft | Qt::AlignTop, QString::number(verse.verse));
    painter->setFont(textFont(option.font));
    painter->setPen(QColor(0xFFE0E0E0));
    painter->drawText(QRect(left + kNumberWidth, y, width, option.rect.bottom() - y), Qt::TextWordWrap | Qt::AlignTop,
                      verse.text);
    painter->restore();
}

// ---- view ------------------------------------------------------------------------------------

VerseCardList::VerseCardList(BiblePanelModel& panel, QWidget* parent)
    : QListView(parent), m_panel(panel), m_cards(new VerseCardModel(panel, this))
{
    setObjectName(QStringLiteral("verseCards"));
    setModel(m_cards);
    setItemDelegate(new VerseCardDelegate(this));
    setResizeMode(QListView::Adjust);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Selection belongs to the panel, which the delegate asks through isSelected(); the view's own
    // selection would be a second, conflicting state.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFrameShape(QFrame::NoFrame);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
    setMouseTracking(false);
    m_clickTimer.setSingleShot(true);
    connect(&m_clickTimer, &QTimer::timeout, this, &VerseCardList::handleSingleClick);
}

// Packs the verses the panel would drag with this one in two forms: a JSON array under the verse
// MIME type, and the references as plain text. Two maps with the references "John 3:16" and "John
// 3:17" give the text "John 3:16, John 3:17" and a count of 2. The caller owns the returned
// object.
QMimeData* VerseCardList::mimeFor(BiblePanelModel& panel, const BibleVerse& verse, int* count)
{
    const std::vector<Json> verses = panel.dragVerses(verse);
    Json list = Json::array();
    QStringList references;
    for (const Json& map : verses) {
        list.push_back(map);
        references << QString::fromStdString(map.value("reference", std::string()));
    }
    auto* mime = new QMimeData;
    mime->setData(SlideGridController::verseMimeType, QByteArray::fromStdString(list.dump()));
    mime->setText(references.join(QStringLiteral(", ")));
    if (count)
        *count = int(verses.size());
    return mime;
}

QPixmap VerseCardList::dragPixmap(int count)
{
    const QString label = count == 1 ? QStringLiteral("1 verse") : QStringLiteral("%1 verses").arg(count);
    QFont font = QApplication::font();
    font.setPixelSize(12);
    font.setBold(true);
    const QFontMetrics metrics(font);
    const QSize size(metrics.horizontalAdvance(label) + 40, 26);
    // Twice the logical size with a pixel ratio of 2 keeps the picture sharp on dense screens
    // while the drawing below still uses logical units. A label 60 wide gives 100 x 26 units in
    // 200 x 52 pixels.
    QPixmap pixmap(size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(QColor(kAccent));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(QPointF(0, 0), size), 13, 13);
    // A small open book.
    p.setPen(QPen(Qt::white, 1.4));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(9, 8, 6, 10));
    p.drawRect(QRectF(15, 8, 6, 10));
    p.setFont(font);
    p.drawText(QRect(26, 0, size.width() - 30, size.height()), Qt::AlignVCenter | Qt::AlignLeft, label);
    return pixmap;
}

// Remembers where a left press landed, for the move and release handlers to judge. A row of -1
// means that no card is pressed, which is also the result of another button or a press beside the
// cards.
void VerseCardList::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressRow = index.isValid() ? index.row() : -1;
    m_pressPos = event->position().toPoint();
    if (event->button() != Qt::LeftButton)
        m_pressRow = -1;
}

void VerseCardList::mouseMoveEvent(QMouseEvent* event)
{
    if (!(event->buttons() & Qt::LeftButton) || m_pressRow < 0 || m_pressRow >= m_cards->rowCount())
        return;
    // Shorter movements are taken as an unsteady click, so the press stays armed for the release.
    if ((event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    // A copy, because the drag below runs its own event loop, during which the panel's list can
    // change.
    const BibleVerse verse = m_cards->verseAt(m_pressRow);
    // Disarming before the drag keeps later moves from starting a second one and its release from
    // counting as a click.
    m_pressRow = -1;
    m_clickTimer.stop();
    int count = 0;
    auto* drag = new QDrag(this);
    drag->setMimeData(mimeFor(m_panel, verse, &count));
    drag->setPixmap(dragPixmap(count));
    drag->exec(Qt::CopyAction);
}

void VerseCardList::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_pressRow < 0)
        return;
    if (m_doubleClicked) {
        // The release of a double click's second press: no selection change.
        m_doubleClicked = false;
        m_pressRow = -1;
        return;
    }
    // The click is stored, not handled, because a second press may still make it a double click.
    // The modifiers are stored too, so Ctrl let go during the wait still counts.
    m_clickRow = m_pressRow;
    m_clickModifiers = event->modifiers();
    m_pressRow = -1;
    m_clickTimer.start(QApplication::doubleClickInterval());
}

void VerseCardList::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The first release of the double click started this timer; without the stop the verse would
    // be selected as well as projected.
    m_clickTimer.stop();
    m_doubleClicked = true;
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressRow = index.isValid() ? index.row() : -1;
    if (event->button() == Qt::LeftButton && index.isValid())
        m_panel.projectVerse(m_cards->verseAt(index.row()));
}

void VerseCardList::handleSingleClick()
{
    // The list may have become shorter while the timer ran, so the stored row is checked again.
    if (m_clickRow < 0 || m_clickRow >= m_cards->rowCount())
        return;
    // The keys as they are now, when the click is handled, with those held at the click.
    const Qt::KeyboardModifiers mods = QGuiApplication::queryKeyboardModifiers() | m_clickModifiers;
    m_panel.clickVerse(m_cards->verseAt(m_clickRow), mods & Qt::ShiftModifier, mods & Qt::ControlModifier);
    m_clickRow = -1;
}

void VerseCardList::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid())
        return;
    // The menu does not block, so the action can fire after the list has changed; the handler
    // therefore captures its own copy of the verse.
    const BibleVerse verse = m_cards->verseAt(index.row());
    auto* menu = new QMenu(this);
    // popup() returns at once, so the menu has to free itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QAction* save = menu->addAction(m_panel.saveLabel(verse));
    save->setObjectName(QStringLiteral("saveToNote"));
    save->setIcon(QIcon(SvgIcon::pixmap(QStringLiteral(":/assets/icons/bookmark_add.svg"), QColor(0xFFCE93D8), 16,
                                        devicePixelRatioF())));
    connect(save, &QAction::triggered, this, [this, verse] { m_panel.saveToNote(verse); });
    menu->popup(event->globalPos());
}

} // namespace orbek
