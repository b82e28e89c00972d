/*
 * Draws slides as grid cards or as list rows. The delegate's paint() asks the model for the row's
 * slide, gathers a SlideCardState from the session and its controllers, and passes both to
 * paintCard() or paintListRow() by view mode. Those painters take everything they show from their
 * arguments, apart from pictures, which come from one image cache and renderer shared by all
 * cards. A list row reuses paintCard() for its miniature, so a change to the card also shows in
 * the list. The grid geometry depends on the cell size and viewport width having been set on the
 * delegate before painting.
 */
#include "orbek/widgets/presentation/slide_card_delegate.h"

#include "orbek/render/slide_renderer.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_artboard_link.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/widgets/presentation/slide_grid_model.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace slide_card {

namespace {

const QColor kCardBackground(0x1A, 0x1A, 0x1A);
const QColor kDragOver(0xAB, 0x47, 0xBC);
const QColor kActive(0x42, 0xA5, 0xF5);
const QColor kSelected(0x5C, 0x8B, 0xE6);
const QColor kEditingDot(0xFF, 0x6D, 0x00);
const QColor kLiveDot(0x00, 0xC8, 0x53);
const QColor kVerseBar(0x9C, 0x27, 0xB0);
const QColor kBlankText(0x55, 0x55, 0x55);
const QColor kBodyText(0xCC, 0xCC, 0xCC);

// Reads the value as 0xAARRGGBB and keeps its alpha byte, which the plain QColor constructor from
// an integer would drop. The default band 0xFF0D47A1 is therefore opaque because of its leading
// FF.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QFont fontOfSize(double pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    // QFont accepts only pixel sizes above zero, so the rounded size is held at 1 or more.
    font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    font.setWeight(weight);
    return font;
}

// Wrapped lines of text, at most maxLines, the last one cut with an ellipsis when more would follow.
void drawLines(QPainter& painter, const QRectF& box, QString text, const QFont& font, int maxLines, double lineFactor,
               Qt::Alignment alignment, bool centreVertically)
{
    // QTextLayout breaks lines at the Unicode line separator, not at '\n'. The swap is one
    // character for one, so the offsets collected below still index this same string.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    const QFontMetricsF metrics(font);
    const double lineHeight = font.pixelSize() * lineFactor;
    QTextLayout layout(text, font);
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    struct Line
    {
        int start;
        int length;
    };
    std::vector<Line> lines;
    bool more = false;
    // Lays out one line more than maxLines allows. That extra line is never stored; its existence
    // is what tells that text is left over and the last kept line needs an ellipsis. A line's
    // width has to be set before its text length is read.
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(box.width());
        if (int(lines.size()) == maxLines) {
            more = true;
            break;
        }
        lines.push_back({line.textStart(), line.textLength()});
    }
    layout.endLayout();
    if (lines.empty())
        return;
    // The height of the box can lower the line count further, but one line is drawn even in a box
    // too low for it. In a 64 by 40 miniature the text box is 11 px high and a line takes 8 * 1.3
    // = 10.4 px, so one of the 4 permitted lines remains.
    const int fit = std::max(1, std::min(int(lines.size()), int(box.height() / lineHeight)));
    if (fit < int(lines.size())) {
        lines.resize(std::size_t(fit));
        more = true;
    }
    // Measured after the cut, so a centred block is centred on the lines really drawn.
    const double total = lineHeight * double(lines.size());
    double y = centreVertically ? box.center().y() - total / 2 : box.top();
    painter.setFont(font);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        // When text is left over, the last line takes everything up to the end of the text (length
        // -1) rather than its own wrapped part, which gives elidedText() enough to fill the width.
        // The " …" added below keeps an ellipsis visible even when that remainder fits.
        QString part = text.mid(lines[i].start, i + 1 == lines.size() && more ? -1 : lines[i].length);
        // The remainder can span several paragraphs; turning their separators into spaces keeps it
        // on one drawn line.
        part.replace(QChar::LineSeparator, QLatin1Char(' '));
        part = part.trimmed();
        if (i + 1 == lines.size() && more)
            part = metrics.elidedText(part + QStringLiteral(" …"), Qt::ElideRight, box.width());
        painter.drawText(QRectF(box.left(), y, box.width(), lineHeight), int(alignment | Qt::AlignVCenter), part);
        y += lineHeight;
    }
}

// The pictures the cards show, kept apart from the outputs' cache so browsing the grid never pushes
// the live pictures out.
ImageCache& cardImages()
{
    static ImageCache cache(qint64(64) * 1024 * 1024);
    return cache;
}

SlideRenderer& cardRenderer()
{
    // The renderer keeps a pointer to the cache. Calling cardImages() in the initializer completes
    // the cache first, and since statics are destroyed in reverse order, the cache also outlives
    // the renderer.
    static SlideRenderer renderer(&cardImages());
    return renderer;
}

// Only an explicit boolean false in "isVisible" hides a picture: a missing key or a value of
// another type counts as visible. The object test comes first, so the key lookups run on objects
// alone.
bool isShownPicture(const Json& map)
{
    if (!map.is_object() || json::readString(map, "type") != QLatin1String("image"))
        return false;
    const auto visible = map.find("isVisible");
    return visible == map.end() || !visible->is_boolean() || visible->get<bool>();
}

// Returns pointers into slide.elements, in element order. They stay valid only while that list is
// unchanged, so use them within one paint and don't store them.
std::vector<const Json*> picturesOf(const SlideData& slide)
{
    std::vector<const Json*> pictures;
    for (const Json& map : slide.elements) {
        if (isShownPicture(map))
            pictures.push_back(&map);
    }
    return pictures;
}

// Whether a picture of the slide can be drawn: one that cannot be read draws nothing, and the card
// then says what it would without it.
bool hasPictures(const std::vector<const Json*>& pictures)
{
    // Stops at the first picture that loads, and gives false for an empty list. Loading goes
    // through the cache the card renderer draws from.
    return std::any_of(pictures.begin(), pictures.end(), [](const Json* map) {
        return !cardImages().load(json::readString(*map, "imagePath")).isNull();
    });
}

// The slide's pictures, where the artboard places them, in the 16:9 box of the card's body.
// Returns whether any picture could be drawn.
bool paintPictures(QPainter& painter, const QRectF& body, const QPainterPath& clip, const SlideData& slide)
{
    const std::vector<const Json*> pictures = picturesOf(slide);
    if (!hasPictures(pictures))
        return false;
    const QRectF box = SlideRenderer::letterbox(body);
    painter.save();
    // Both clips are given in card coordinates, so they must be set before the translate and scale
    // below. Their intersection keeps pictures inside the 16:9 box as well as the card's rounded
    // corners.
    painter.setClipPath(clip);
    painter.setClipRect(box, Qt::IntersectClip);
    painter.translate(box.topLeft());
    // Maps artboard units onto the box, so elements are painted with their stored coordinates. The
    // index passed along counts pictures, not positions in slide.elements.
    painter.scale(box.width() / SlideRenderer::kArtboardWidth, box.height() / SlideRenderer::kArtboardHeight);
    for (std::size_t i = 0; i < pictures.size(); ++i)
        cardRenderer().paintElementMap(painter, *pictures[i], int(i));
    painter.restore();
    return true;
}

void drawOutline(QPainter& painter, const QRectF& rect, double radius, const QColor& color, double width)
{
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(color, width));
    // A pen is centred on its path, so the rectangle shrinks by half the pen width to keep the
    // stroke inside rect: a 2.5 px outline is inset by 1.25 px.
    const double half = width / 2;
    painter.drawRoundedRect(rect.adjusted(half, half, -half, -half), radius, radius);
}

} // namespace

// Takes the gaps between columns off the width first: 1000 px with 4 columns leaves 1000 - 24 =
// 976, or 244 px a card. Columns must be at least 1. A viewport narrower than its gaps, such as
// the initial width of 0, yields 1 instead of a negative size.
double cardWidth(double width, int columns)
{
    return std::max(1.0, (width - (columns - 1) * 8.0) / columns);
}

// The limits are exclusive: a card of exactly 250 px gets 6 lines, and one of exactly 150 px gets
// 4. This is an upper bound, as drawLines() cuts again by the height available.
int maxBodyLines(double cardWidth)
{
    if (cardWidth > 250)
        return 8;
    if (cardWidth > 150)
        return 6;
    return 4;
}

void paintPlaceholder(QPainter& painter, const QRectF& rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(kCardBackground);
    painter.setPen(QPen(QColor(0x33, 0x33, 0x33), 1));
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    painter.restore();
}

// Paints from back to front, so the order of the blocks matters: frame, footer, pictures, text,
// badge, dots, outline, drop bar. The sizes follow the card's width within limits, which lets the
// same code draw large cards and 64 px miniatures.
void paintCard(QPainter& painter, const QRectF& rect, const SlideData& slide, const SlideCardState& state)
{
    if (state.placeholder) {
        paintPlaceholder(painter, rect);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const double w = rect.width();
    const QColor band = argb(state.bandColor);

    QPainterPath frame;
    frame.addRoundedRect(rect, 8, 8);
    painter.fillPath(frame, kCardBackground);

    // Footer band: number and label.
    const double footerSize = std::clamp(w * 0.045, 7.0, 13.0);
    // On a 200 px card the footer font is 9 px and the band round(9 * 1.3 + 8) = 20 px high. The
    // body gets the height that is left.
    const double footerHeight = std::round(footerSize * 1.3 + 8);
    const QRectF footer(rect.left(), rect.bottom() - footerHeight, w, footerHeight);
    painter.save();
    // Clipping to the frame gives the band the card's rounded bottom corners; the clip is undone
    // before the text is drawn.
    painter.setClipPath(frame);
    painter.fillRect(footer, band);
    painter.restore();
    const QFont numberFont = fontOfSize(footerSize, QFont::Bold);
    const QString number = QString::number(state.number);
    const double numberWidth = QFontMetricsF(numberFont).horizontalAdvance(number);
    const QRectF footerText = footer.adjusted(6, 0, -6, 0);
    painter.setPen(Qt::white);
    painter.setFont(numberFont);
    painter.drawText(footerText, Qt::AlignLeft | Qt::AlignVCenter, number);
    const QFont labelFont = fontOfSize(footerSize, QFont::DemiBold);
    // The label starts 4 px after the measured number, so longer numbers leave it less room and it
    // is elided sooner.
    const QRectF labelBox = footerText.adjusted(numberWidth + 4, 0, 0, 0);
    painter.setFont(labelFont);
    painter.drawText(
        labelBox, Qt::AlignLeft | Qt::AlignVCenter,
        QFontMetricsF(labelFont).elidedText(SlideGridController::footerLabel(slide), Qt::ElideRight, labelBox.width()));

    // Body text.
    const QRectF body(rect.left(), rect.top(), w, rect.height() - footerHeight);
    const double bodySize = std::clamp(w * 0.055, 8.0, 16.0);
    const QRectF textBox = body.adjusted(8, 6, -8, -6);
    // Pictures go under the text. The result also decides about "(blank)": a slide without text
    // whose pictures all fail to load is still labelled blank.
    const bool pictured = paintPictures(painter, body, frame, slide);
    if (slide.content.isEmpty() && !pictured) {
        painter.setPen(kBlankText);
        painter.setFont(fontOfSize(bodySize));
        painter.drawText(textBox, Qt::AlignCenter, QStringLiteral("(blank)"));
    } else if (!slide.content.isEmpty()) {
        painter.setPen(state.selected ? QColor(Qt::white) : kBodyText);
        drawLines(painter, textBox, slide.content, fontOfSize(bodySize), maxBodyLines(w), 1.3, Qt::AlignHCenter, true);
    }

    // Scripture badge at the body's top-left, only its bottom-right corner rounded.
    if (slide.slideType == QLatin1String("scriptural") && !slide.label.isEmpty()) {
        const QFont badgeFont = fontOfSize(std::clamp(w * 0.04, 7.0, 11.0), QFont::Bold);
        const QFontMetricsF metrics(badgeFont);
        // The 12 px are the 6 px margins on either side of the text. A long label stops at 80% of
        // the card and is elided to the width inside those margins.
        const double badgeWidth = std::min(metrics.horizontalAdvance(slide.label) + 12, w * 0.8);
        const QRectF badge(rect.left(), rect.top(), badgeWidth, metrics.height() + 4);
        QPainterPath shape;
        shape.moveTo(badge.topLeft());
        shape.lineTo(badge.topRight());
        shape.lineTo(badge.right(), badge.bottom() - 8);
        shape.quadTo(badge.bottomRight(), QPointF(badge.right() - 8, badge.bottom()));
        shape.lineTo(badge.bottomLeft());
        shape.closeSubpath();
        painter.save();
        // The shape has a square top-left corner; the frame's clip rounds it to match the card.
        painter.setClipPath(frame);
        painter.fillPath(shape, band);
        painter.restore();
        painter.setPen(Qt::white);
        painter.setFont(badgeFont);
        painter.drawText(badge.adjusted(6, 0, -6, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(slide.label, Qt::ElideRight, badge.width() - 12));
    }

    // Markers: orange while on the artboard, green while live; orange first.
    const double dot = std::clamp(w * 0.06, 8.0, 14.0);
    // The first dot sits 4 px from the body's right and bottom edges. A live dot moves the next
    // one left by dot + 4, which is 16 px on a 200 px card; without it the editing dot takes the
    // corner itself.
    double x = body.right() - 4 - dot;
    const double y = body.bottom() - 4 - dot;
    painter.setPen(Qt::NoPen);
    if (state.live) {
        painter.setBrush(kLiveDot);
        painter.drawEllipse(QRectF(x, y, dot, dot));
        x -= dot + 4;
    }
    if (state.editing) {
        painter.setBrush(kEditingDot);
        painter.drawEllipse(QRectF(x, y, dot, dot));
    }

    // One outline at most is drawn: dragging over wins against active, and active against
    // selected.
    if (state.dragOver)
        drawOutline(painter, rect, 8, kDragOver, 2);
    else if (state.active)
        drawOutline(painter, rect, 8, kActive, 2.5);
    else if (state.selected)
        drawOutline(painter, rect, 8, kSelected, 2);

    if (state.verseDropAfter) {
        // The bar lies outside rect, 2 to 6 px to its right, in the middle of the 8 px gap, and
        // its glow fills the gap. A clip set to the card alone would hide it.
        const QRectF bar(rect.right() + 2, rect.top(), 4, rect.height());
        QColor glow = kVerseBar;
        glow.setAlpha(90);
        painter.setBrush(glow);
        painter.drawRoundedRect(bar.adjusted(-2, -2, 2, 2), 3, 3);
        painter.setBrush(kVerseBar);
        painter.drawRoundedRect(bar, 2, 2);
    }
    painter.restore();
}

// Draws the number, a miniature card and a text column from left to right. The outline follows the
// same precedence as on a card, but the background ignores dragOver, so an active row keeps its
// tint while something is dragged over it.
void paintListRow(QPainter& painter, const QRectF& rect, const SlideData& slide, const SlideCardState& state)
{
    if (state.placeholder) {
        paintPlaceholder(painter, rect);
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor outline(0x2A, 0x2A, 0x2A);
    double outlineWidth = 1;
    QColor background(0x1A, 0x1A, 0x1A);
    if (state.dragOver) {
        outline = kDragOver;
        outlineWidth = 2;
    } else if (state.active) {
        outline = kActive;
        outlineWidth = 2.5;
    } else if (state.selected) {
        outline = kSelected;
        outlineWidth = 2;
    }
    if (state.active)
        background = QColor(0x1E, 0x1E, 0x2E);
    else if (state.selected)
        background = QColor(0x1A, 0x1A, 0x2A);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect, 6, 6);
    drawOutline(painter, rect, 6, outline, outlineWidth);

    const QRectF numberBox(rect.left() + 6, rect.top(), 20, rect.height());
    painter.setPen(state.active ? QColor(Qt::white) : QColor(0x88, 0x88, 0x88));
    painter.setFont(fontOfSize(12, QFont::Bold));
    painter.drawText(numberBox, Qt::AlignCenter, QString::number(state.number));

    // 64 by 40 keeps the card's ratio, 64 * 0.625 = 40, centred on the row's height.
    const QRectF mini(numberBox.right() + 6, rect.center().y() - 20, 64, 40);
    // The row itself shows the drag outline, so the copy drops both drag marks; selection, active,
    // live and editing marks carry over to the miniature.
    SlideCardState miniState = state;
    miniState.dragOver = false;
    miniState.verseDropAfter = false;
    paintCard(painter, mini, slide, miniState);

    // Leaves 10 px after the miniature and 8 px at the row's right edge, which together make the
    // 18 taken off the width.
    QRectF column(mini.right() + 10, rect.top() + 6, rect.right() - mini.right() - 18, rect.height() - 12);
    if (!slide.label.isEmpty()) {
        const QFont chipFont = fontOfSize(10, QFont::DemiBold);
        const QFontMetricsF metrics(chipFont);
        const QRectF chip(column.left(), column.top(),
                          std::min(metrics.horizontalAdvance(slide.label) + 10, column.width()), metrics.height() + 2);
        painter.setPen(Qt::NoPen);
        painter.setBrush(argb(slide.color));
        painter.drawRoundedRect(chip, 3, 3);
        painter.setPen(Qt::white);
        painter.setFont(chipFont);
        painter.drawText(chip.adjusted(5, 0, -5, 0), Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(slide.label, Qt::ElideRight, chip.width() - 10));
        // setTop() moves the top edge and keeps the bottom, so the chip's height comes off the
        // space for the text.
        column.setTop(chip.bottom() + 3);
    }
    if (slide.content.isEmpty()) {
        // A slide of pictures only is not blank: its miniature shows them.
        if (!hasPictures(picturesOf(slide))) {
            painter.setPen(kBlankText);
            painter.setFont(fontOfSize(12));
            painter.drawText(column, Qt::AlignLeft | Qt::AlignTop, QStringLiteral("(blank slide)"));
        }
    } else {
        painter.setPen(kBodyText);
        drawLines(painter, column, slide.content, fontOfSize(12), 2, 1.25, Qt::AlignLeft, false);
    }
    painter.restore();
}

} // namespace slide_card

SlideCardDelegate::SlideCardDelegate(PresentationSession& session, SlideGridModel& model, QObject* parent)
    : QStyledItemDelegate(parent), m_session(session), m_model(model)
{
}

// Recovers the column from the integer cell position, then places the card by the exact fractional
// width. With a 1003 px viewport, 4 columns and 252 px cells, a cell at x = 504 is column 2; the
// card is 244.75 px wide and starts at 2 * 252.75 = 505.5. A cell width of 0 counts as column 0.
QRectF SlideCardDelegate::cardRect(const QRect& cell, double viewportWidth, int columns) const
{
    const double w = slide_card::cardWidth(viewportWidth, columns);
    const int column = m_cellSize.width() > 0 ? int(std::lround(double(cell.x()) / m_cellSize.width())) : 0;
    return QRectF(column * (w + 8), cell.y(), w, w * 0.625);
}

// A row without a current slide gets the default state, with number 0. Otherwise each mark is
// found by comparing slide ids, and an unset selected, live or editing id matches no slide.
SlideCardState SlideCardDelegate::stateFor(int row) const
{
    SlideCardState state;
    const SlideData* slide = m_model.slideAt(row);
    if (!slide)
        return state;
    const SlideGridController& grid = m_session.controller<SlideGridController>();
    state.number = row + 1;
    state.selected = m_session.selectedSlideIds().contains(slide->id);
    state.active = m_session.selectedSlideId() == slide->id;
    state.live = m_session.liveSlideId() == slide->id;
    state.editing = m_session.controller<SlideArtboardLink>().editingSlideId() == slide->id;
    state.dragOver = grid.dragOverSlideId() == slide->id;
    state.placeholder = grid.draggedSlideId() == slide->id;
    // The drop index counts positions in the item, not rows, so the row is translated first. Under
    // a tag filter, row 2 may be item index 5 and shows the bar for drop index 6. Drop index 0
    // marks no card, since no slide comes before it.
    state.verseDropAfter = grid.viewMode() == SlideGridController::ViewMode::grid && grid.verseDropIndex() &&
                           *grid.verseDropIndex() == m_model.itemIndexAt(row) + 1;
    state.bandColor =
        SlideGridController::cardColor(*slide, m_session.theme().slideColor, m_session.theme().scriptureColor);
    return state;
}

void SlideCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // Has to come before any use of m_session: the model returns null once the session is gone,
    // and also for rows that are out of date, which are left unpainted.
    const SlideData* slide = m_model.slideAt(index.row());
    if (!slide)
        return;
    const SlideCardState state = stateFor(index.row());
    const SlideGridController& grid = m_session.controller<SlideGridController>();
    if (grid.viewMode() == SlideGridController::ViewMode::grid)
        slide_card::paintCard(*painter, cardRect(option.rect, m_viewportWidth, grid.gridColumns()), *slide, state);
    else
        slide_card::paintListRow(*painter, QRectF(option.rect).adjusted(0, 0, -1, -4), *slide, state);
}

// Every cell has the same size whatever its row, which is what lets cardRect() find a column by
// division.
QSize SlideCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return m_cellSize;
}

} // namespace orbek
