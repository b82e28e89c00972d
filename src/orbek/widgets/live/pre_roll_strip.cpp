/*
 * Draws the bar of pre-roll slides: an interval button, a play button and a sideways scrolling row
 * of cards ending in an add button. PreRollController holds the slides, interval and play state;
 * clicks call it, and its changed signal brings the strip back to refresh. Cards keep an index and
 * read their slide while painting, so a repaint is enough unless the number of slides changes, in
 * which case rebuildCards creates the row again. An event filter turns the wheel into sideways
 * scrolling and keeps the fade at the right edge.
 */
#include "orbek/widgets/live/pre_roll_strip.h"

#include "common/json_read.h"
#include "orbek/services/presentation/pre_roll_controller.h"
#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_artboard_link.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QWidgetAction>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orbek {

namespace {

const QColor kGreen(0x4C, 0xAF, 0x50);
const QColor kViolet(0xAB, 0x47, 0xBC);
const QColor kRed(0xFF, 0x44, 0x44);

// A menu entry drawn as a flat button so it can carry its own colour; clicking it triggers the action.
QAction* coloredMenuAction(QMenu& menu, const QString& text, const QColor& color, bool bold)
{
    // The menu owns the action, and the action takes over the button as its default widget, so
    // both go when the menu does.
    auto* action = new QWidgetAction(&menu);
    auto* button = new QToolButton;
    button->setText(text);
    button->setAutoRaise(true);
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; padding: 4px 12px; border: none; font-weight: %2; }")
                              .arg(color.name(), bold ? QStringLiteral("bold") : QStringLiteral("normal")));
    action->setDefaultWidget(button);
    action->setText(text);
    // The button receives the mouse click itself, so the menu neither triggers the action nor
    // closes by its own means; both are done here.
    QObject::connect(button, &QToolButton::clicked, &menu, [&menu, action] {
        action->trigger();
        menu.close();
    });
    menu.addAction(action);
    return action;
}
const QColor kGrey(0x33, 0x33, 0x33);
const QColor kBar(0x1A, 0x1A, 0x1A);

// A missing key and a value that isn't a number both give the fallback, so an incomplete element
// can still be drawn.
double number(const Json& element, const char* key, double fallback)
{
    const auto it = element.find(key);
    return it != element.end() && it->is_number() ? it->get<double>() : fallback;
}

// The slide's element maps as plain text on a 1920 × 1080 canvas scaled into box; pictures and media
// are not drawn.
void paintSlideText(QPainter& painter, const QRectF& box, const SlideData& slide)
{
    painter.save();
    painter.translate(box.topLeft());
    // The smaller ratio keeps the whole canvas inside the box, and the rest is split evenly on
    // both sides. A card's 68 × 38 area gives min(0.0354, 0.0352), so the canvas is about 67.6 px
    // wide and starts 0.2 px from the left.
    const double scale = std::min(box.width() / 1920.0, box.height() / 1080.0);
    painter.translate((box.width() - 1920 * scale) / 2, (box.height() - 1080 * scale) / 2);
    painter.scale(scale, scale);
    for (const Json& element : slide.elements) {
        const auto content = element.find("content");
        const QString text = content != element.end() && content->is_string()
                                 ? QString::fromStdString(content->get<std::string>())
                                 : QString();
        if (text.isEmpty())
            continue;
        const QRectF rect(number(element, "px", 0), number(element, "py", 0), number(element, "sw", 200),
                          number(element, "sh", 100));
        // Skips boxes without an area, which also keeps the fit computed below above zero.
        if (rect.width() <= 0 || rect.height() <= 0)
            continue;
        QFont font;
        // Qt accepts pixel sizes above zero only, hence the lower bound. The size is in canvas
        // units and shrinks with the painter's scale.
        font.setPixelSize(std::max(1, int(number(element, "fontSize", 24))));
        painter.setFont(font);
        // The colour is a 32-bit ARGB number, which a double holds exactly; the default 0xFFFFFFFF
        // is opaque white.
        painter.setPen(QColor::fromRgba(quint32(number(element, "textColor", 0xFFFFFFFF))));
        // Scaled down as a whole to fit its box.
        const QRectF needed = painter.boundingRect(QRectF(0, 0, rect.width(), 1e6), Qt::TextWordWrap, text);
        // Text that fits keeps its size, since the factor stops at 1. A 400 × 100 box whose text
        // needs 380 × 200 gives min(1.05, 0.5) = 0.5. The text is then laid out in 800 × 200,
        // which at half scale covers the box exactly. The lower bounds of 1 avoid a division by
        // zero.
        const double fit = std::min(1.0, std::min(rect.width() / std::max(1.0, needed.width()),
                                                  rect.height() / std::max(1.0, needed.height())));
        painter.save();
        painter.translate(rect.topLeft());
        painter.scale(fit, fit);
        painter.drawText(QRectF(0, 0, rect.width() / fit, rect.height() / fit), Qt::TextWordWrap, text);
        painter.restore();
    }
    painter.restore();
}

// A small picture of one slide with a border for its state. It holds no copy of the slide, so a
// repaint shows later edits; its index is tied to its place in the row.
class Card : public QWidget
{
public:
    Card(PreRollController& roll, int index, QWidget* parent) : QWidget(parent), m_roll(roll), m_index(index)
    {
        setFixedSize(72, 42);
        setCursor(Qt::PointingHandCursor);
        // The index has to be valid here, unlike in paintEvent, which checks it.
        setToolTip(roll.slides()[std::size_t(index)].label);
    }
    // Set by the strip, which builds and shows the menu; while it is empty a right click does
    // nothing.
    std::function<void(int index, QPoint globalPos)> onContextMenu;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The controller's list may have become shorter before rebuildCards has replaced the
        // cards, and a repaint in between would read past its end.
        if (m_index >= int(m_roll.slides().size()))
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF inner = QRectF(rect()).adjusted(2, 2, -2, -2);
        painter.fillRect(inner, Qt::black);
        const SlideData& slide = m_roll.slides()[std::size_t(m_index)];
        if (slide.elements.empty()) {
            painter.setPen(QColor(0x55, 0x55, 0x55));
            QFont font;
            font.setPixelSize(16);
            painter.setFont(font);
            painter.drawText(inner, Qt::AlignCenter, QStringLiteral("▭"));
        } else {
            // Elements may lie partly outside the canvas, so the text is clipped to the card's
            // inner area. Clipping ends before the border, which reaches beyond that area.
            painter.setClipRect(inner);
            paintSlideText(painter, inner, slide);
            painter.setClipping(false);
        }
        QColor border = kGrey;
        double width = 1;
        switch (m_roll.cardState(m_index)) {
        case PreRollController::CardState::playing: {
            border = kGreen;
            width = 2;
            // The wide translucent stroke is painted first, so the solid green border drawn after
            // the switch lies on top of it.
            QColor glow = kGreen;
            glow.setAlphaF(0.3);
            painter.setPen(QPen(glow, 4));
            painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
            break;
        }
        case PreRollController::CardState::selected:
            border = kViolet;
            width = 2;
            break;
        case PreRollController::CardState::plain:
            break;
        }
        painter.setPen(QPen(border, width));
        painter.setBrush(Qt::NoBrush);
        // Half the pen width plus 1 puts the outer edge of the stroke 1 px inside the widget for
        // either width: the inset is 1.5 for a 1 px pen and 2 for a 2 px pen.
        painter.drawRoundedRect(QRectF(rect()).adjusted(width / 2 + 1, width / 2 + 1, -width / 2 - 1, -width / 2 - 1),
                                4, 4);
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_roll.clickCard(m_index);
        else if (event->button() == Qt::RightButton && onContextMenu)
            onContextMenu(m_index, event->globalPosition().toPoint());
    }

private:
    PreRollController& m_roll;
    int m_index;
};

// The row's right edge fades into the bar over 40 px; clicks go through to the cards.
class Fade : public QWidget
{
public:
    explicit Fade(QWidget* parent) : QWidget(parent)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedWidth(40);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        QLinearGradient gradient(0, 0, width(), 0);
        // The gradient starts with the bar's own colour at alpha 0, so just the opacity changes on
        // the way and no other tint shows.
        QColor clear = kBar;
        clear.setAlpha(0);
        gradient.setColorAt(0, clear);
        gradient.setColorAt(1, kBar);
        painter.fillRect(rect(), gradient);
    }
};

// The fill is written as #AARRGGBB to keep its opacity, while the border is written without alpha.
// The border colour also serves as the text colour.
QString buttonStyle(const QColor& border, const QColor& fill)
{
    return QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 4px; color: %2; }")
        .arg(fill.name(QColor::HexArgb), border.name());
}

} // namespace

PreRollStrip::PreRollStrip(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_roll(session.controller<PreRollController>())
{
    setFixedHeight(stripHeight);
    // Needed for the style-sheet background to be painted on a plain QWidget subclass.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("PreRollStrip { background: %1; }").arg(kBar.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 0, 4);
    layout->setSpacing(6);

    m_interval = new QToolButton(this);
    m_interval->setFixedSize(70, 44);
    m_interval->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The menu is built afresh on a click, so its check mark shows the interval valid at that
    // moment. It opens below the button's lower left corner.
    connect(m_interval, &QToolButton::clicked, this, [this] {
        QMenu menu(this);
        menu.setMinimumWidth(220);
        fillIntervalMenu(menu);
        menu.exec(m_interval->mapToGlobal(QPoint(0, m_interval->height())));
    });
    layout->addWidget(m_interval);

    m_play = new QToolButton(this);
    m_play->setFixedSize(32, 32);
    connect(m_play, &QToolButton::clicked, &m_roll, &PreRollController::toggle);
    layout->addWidget(m_play);

    auto* divider = new QFrame(this);
    divider->setFixedWidth(1);
    divider->setStyleSheet(QStringLiteral("background: #333333;"));
    layout->addWidget(divider);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The hidden scroll bar still keeps the range and position; eventFilter moves the row through
    // it.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The row keeps its own width instead of being squeezed to the viewport, which gives it
    // something to scroll. For this rebuildCards has to adjust the row's size itself.
    m_scroll->setWidgetResizable(false);
    m_scroll->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_row = new QWidget;
    m_rowLayout = new QHBoxLayout(m_row);
    m_rowLayout->setContentsMargins(0, 3, 0, 3);
    m_rowLayout->setSpacing(6);
    m_scroll->setWidget(m_row);
    m_scroll->viewport()->installEventFilter(this);
    layout->addWidget(m_scroll, 1);
    // A child of the scroll area and not of the row, so it stays in place while the cards move
    // beneath it.
    m_fade = new Fade(m_scroll);
    // The viewport's filter handles the wheel, this one the resizing. It is installed after m_fade
    // is created because the resize branch uses it.
    m_scroll->installEventFilter(this);

    connect(&m_roll, &PreRollController::changed, this, &PreRollStrip::refresh);
    // Artboard edits of a pre-roll slide change its card's picture.
    connect(&session.controller<SlideArtboardLink>(), &SlideArtboardLink::slideWritten, this, [this] {
        for (QWidget* card : std::as_const(m_cards))
            card->update();
    });
    // Creates the cards as well: m_add is not set yet, so refresh goes to rebuildCards even when
    // there are no slides.
    refresh();
}

void PreRollStrip::fillIntervalMenu(QMenu& menu)
{
    QAction* heading = menu.addAction(QStringLiteral("Slide Interval"));
    heading->setEnabled(false);
    for (const int seconds : PreRollController::intervalChoices()) {
        const QString text = QStringLiteral("%1 seconds").arg(seconds);
        // An exact comparison with whole seconds; an interval that is not among the choices leaves
        // the entries unchecked.
        const bool current = m_roll.interval() == double(seconds);
        // A plain menu entry cannot carry its own colour, so the current choice is drawn by a button.
        QAction* action = current ? coloredMenuAction(menu, QStringLiteral("✓  ") + text, kViolet, true)
                                  : menu.addAction(text);
        // Takes the tick out of the action's text again. The button of the current choice keeps
        // showing it, while the actions have uniform texts such as "10 seconds".
        action->setText(text);
        action->setCheckable(true);
        action->setChecked(current);
        connect(action, &QAction::triggered, &m_roll, [this, seconds] { m_roll.setInterval(seconds); });
    }
}

// The index is captured when the menu is filled, so the entries act on the slide that had this
// position then.
void PreRollStrip::fillCardMenu(QMenu& menu, int index)
{
    connect(menu.addAction(QStringLiteral("Duplicate")), &QAction::triggered, &m_roll,
            [this, index] { m_roll.duplicate(index); });
    menu.addSeparator();
    QAction* remove = coloredMenuAction(menu, QStringLiteral("Delete"), QColor(0xFF, 0x52, 0x52), false);
    connect(remove, &QAction::triggered, &m_roll, [this, index] { m_roll.remove(index); });
}

void PreRollStrip::refresh()
{
    const bool playing = m_roll.isPlaying();
    // Rounded for display alone: an interval of 7.5 is shown as 8s, while the controller keeps
    // 7.5.
    m_interval->setText(QStringLiteral("Pre-Roll ⚙\n%1s").arg(std::lround(m_roll.interval())));
    m_interval->setStyleSheet(QStringLiteral("QToolButton { background: transparent; border: none; color: %1; "
                                             "font-size: 10px; }")
                                  .arg(playing ? kGreen.name() : QStringLiteral("#888888")));
    m_play->setText(playing ? QStringLiteral("■") : QStringLiteral("▶"));
    m_play->setToolTip(playing ? QStringLiteral("Stop") : QStringLiteral("Play"));
    QColor tint = kRed;
    // At 15 % opacity the red becomes #26ff4444 in buttonStyle, a faint fill behind the solid red
    // border.
    tint.setAlphaF(0.15);
    m_play->setStyleSheet(playing ? buttonStyle(kRed, tint)
                                  : QStringLiteral("QToolButton { background: #222222; border: 1px solid #444444; "
                                                   "border-radius: 4px; color: %1; }")
                                        .arg(kGreen.name()));
    // Compares counts alone. With an equal count the cards still have the right indexes, so
    // repainting also covers slides whose content was changed or swapped.
    if (int(m_cards.size()) != int(m_roll.slides().size()) || !m_add)
        rebuildCards();
    else
        for (QWidget* card : std::as_const(m_cards))
            card->update();
}

void PreRollStrip::rebuildCards()
{
    qDeleteAll(m_cards);
    m_cards.clear();
    delete m_add;
    // Deleting a layout item doesn't delete its widget, and widgets deleted above have already
    // left the layout. What remains is the spacing at the end, which would otherwise add up with
    // each rebuild.
    while (QLayoutItem* item = m_rowLayout->takeAt(0))
        delete item;
    for (int i = 0; i < int(m_roll.slides().size()); ++i) {
        auto* card = new Card(m_roll, i, m_row);
        card->onContextMenu = [this](int index, QPoint at) {
            QMenu menu(this);
            fillCardMenu(menu, index);
            menu.exec(at);
        };
        m_rowLayout->addWidget(card);
        // The order of m_cards follows the slide indexes.
        m_cards << card;
    }
    auto* add = new QToolButton(m_row);
    add->setFixedSize(42, 42);
    add->setText(QStringLiteral("+"));
    add->setToolTip(QStringLiteral("Add pre-roll slide"));
    add->setStyleSheet(QStringLiteral("QToolButton { background: #222222; border: 1px solid #333333; "
                                      "border-radius: 4px; color: #888888; font-size: 18px; }"));
    connect(add, &QToolButton::clicked, &m_roll, &PreRollController::addSlide);
    m_rowLayout->addWidget(add);
    m_add = add;
    m_rowLayout->addSpacing(40); // room to scroll the last card clear of the fade
    // The scroll area doesn't size the row, so without this the new cards would not change the
    // scrollable width.
    m_row->adjustSize();
}

// Handles two cases: a resized scroll area and the wheel over its viewport. Other events, and the
// resize itself, continue on their normal way.
bool PreRollStrip::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_scroll && event->type() == QEvent::Resize) {
        // Keeps the fade flush right: in a 500 px wide area it starts at x = 460. Raising it puts
        // it above the viewport and its cards.
        m_fade->setGeometry(m_scroll->width() - m_fade->width(), 0, m_fade->width(), m_scroll->height());
        m_fade->raise();
    }
    if (watched == m_scroll->viewport() && event->type() == QEvent::Wheel) {
        // The wheel's vertical movement scrolls the row sideways, at once.
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_scroll->horizontalScrollBar();
        // Pixel deltas, as touchpads report them, are preferred over wheel angles. Turning the
        // wheel down gives a negative y, so the sign is reversed: one notch of -120 moves the row
        // from 50 to 170, or to its end if that comes first.
        const int delta = wheel->pixelDelta().isNull() ? -wheel->angleDelta().y() : -wheel->pixelDelta().y();
        bar->setValue(std::clamp(bar->value() + delta, 0, bar->maximum()));
        // Marks the event as handled, so the scroll area doesn't act on the same wheel movement
        // again.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace orbek
