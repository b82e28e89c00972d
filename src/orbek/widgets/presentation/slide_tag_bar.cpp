/*
 * Draws and drives the tag bar: a colour mode switch, a stack of colour swatches, the "Tag +"
 * button with its input, and a scrolling row of tag chips. The parts paint themselves from the
 * SlideTagController and send presses back to it, keeping only animation, scroll and drag state of
 * their own. SlideTagBar listens to the tag controller, the grid controller and the session, and
 * answers their signals with one sync(), which refreshes the parts. A press therefore changes the
 * controller first, and the picture follows.
 */
#include "orbek/widgets/presentation/slide_tag_bar.h"

#include "orbek/services/presentation/presentation_session.h"
#include "orbek/services/presentation/slide_grid_controller.h"
#include "orbek/services/presentation/slide_tag_controller.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <functional>

namespace orbek {

namespace {

using Mode = SlideTagController::ColorMode;

// The tag row fades into this colour at both ends and spells out its transparent form as 0x22
// values, so the two must change together.
const QColor kBarBackground(0x22, 0x22, 0x22);
const QColor kBlue(0x42, 0xA5, 0xF5);

constexpr double kChipHeight = 24;
constexpr double kChipGap = 6;
constexpr double kChipPadding = 10;

// Used for measuring in chipRects() and for drawing in paintEvent(); with different fonts the
// texts would no longer fit their chips.
QFont chipFont()
{
    QFont font;
    font.setPixelSize(12);
    return font;
}

// A rounded rectangle along the whole widget, outlined in dashes; the frame of "Tag +" and of the
// new-tag input.
class DashedBox : public QWidget
{
public:
    explicit DashedBox(QWidget* parent) : QWidget(parent) {}
    // Called on a left press. When left empty, as for the frame around the input, the box ignores
    // clicks.
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(QColor(0x88, 0x88, 0x88), 1.5);
        // At a pen width of 1.5, a value of 4 / 1.5 gives dashes and gaps of 4 pixels.
        pen.setDashPattern({4 / 1.5, 4 / 1.5}); // dash lengths count in pen widths
        painter.setPen(pen);
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && onClick)
            onClick();
    }
};

} // namespace

namespace slide_tag_bar {

// ---- mode switch -----------------------------------------------------------------------------

ModeSwitch::ModeSwitch(SlideTagController& tags, QWidget* parent)
    : QWidget(parent), m_tags(&tags), m_pill(new QVariantAnimation(this))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    m_pill->setDuration(250);
    m_pill->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_pill, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_pillX = value.toDouble();
        update();
    });
    // Set directly, so the switch starts at the current mode without sliding there. The pill's
    // left edge rests at 3 for slide and at 88 for scripture.
    m_pillX = tags.colorMode() == Mode::slide ? 3 : 3 + 85;
}

void ModeSwitch::sync()
{
    if (!m_tags)
        return;
    const double target = m_tags->colorMode() == Mode::slide ? 3 : 3 + 85;
    // There is nothing to do when the pill rests at its target, or when it is already on its way
    // there. The second test keeps repeated sync() calls from restarting the animation.
    if (std::abs(target - m_pillX) < 0.5 && m_pill->state() != QAbstractAnimation::Running)
        return;
    if (m_pill->state() == QAbstractAnimation::Running && m_pill->endValue().toDouble() == target)
        return;
    m_pill->stop();
    // Starts from where the pill is now, so a change of mode in mid-slide turns it round without a
    // jump.
    m_pill->setStartValue(m_pillX);
    m_pill->setEndValue(target);
    m_pill->start();
}

void ModeSwitch::paintEvent(QPaintEvent*)
{
    if (!m_tags)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x15, 0x15, 0x15));
    painter.drawRoundedRect(QRectF(rect()), 8, 8);
    // The two halves differ in width, so the pill changes size halfway, at 45.5: at x = 40 it is
    // 85 wide, at x = 50 it is 105.
    const double pillWidth = m_pillX < 3 + 85 / 2.0 ? 85 : 105;
    painter.setBrush(QColor(0x3A, 0x3A, 0x3A));
    painter.drawRoundedRect(QRectF(m_pillX, 3, pillWidth, height() - 6), 6, 6);
    QFont font;
    font.setPixelSize(11);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    const bool slide = m_tags->colorMode() == Mode::slide;
    painter.setPen(slide ? Qt::white : QColor(0x99, 0x99, 0x99));
    painter.drawText(QRectF(3, 0, 85, height()), Qt::AlignCenter, QStringLiteral("Slide Color"));
    painter.setPen(!slide ? Qt::white : QColor(0x99, 0x99, 0x99));
    painter.drawText(QRectF(3 + 85, 0, 105, height()), Qt::AlignCenter, QStringLiteral("Scripture Color"));
}

void ModeSwitch::mousePressEvent(QMouseEvent* event)
{
    if (!m_tags)
        return;
    if (event->button() != Qt::LeftButton)
        return;
    // The border at 88 is where the second label's area begins. The pill itself moves only in
    // sync().
    m_tags->setColorMode(event->position().x() < 3 + 85 ? Mode::slide : Mode::scripture);
}

// ---- swatches --------------------------------------------------------------------------------

SwatchStack::SwatchStack(SlideTagController& tags, QWidget* parent)
    : QWidget(parent), m_tags(&tags), m_spread(new QVariantAnimation(this))
{
    // Nine steps plus one circle of 24, which is room for ten swatches: 132 pixels at step 12 and
    // 258 at step 26.
    setFixedSize(int(9 * m_step + 24), 24);
    setCursor(Qt::PointingHandCursor);
    m_spread->setDuration(200);
    m_spread->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_spread, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_step = value.toDouble();
        // The widget grows with the spread, and the layout moves what stands to its right.
        // Rounding up keeps the last circle from being cut off.
        setFixedWidth(int(std::ceil(9 * m_step + 24)));
        update();
    });
}

void SwatchStack::sync()
{
    if (!m_tags)
        return;
    const double target = m_tags->colorStackHovered() ? 26 : 12;
    // While the animation runs its end value is compared, and at rest the step itself. A sync()
    // during the spread thus leaves it alone unless the hover state has changed the target.
    if (m_spread->state() == QAbstractAnimation::Running ? m_spread->endValue().toDouble() != target
                                                         : m_step != target) {
        m_spread->stop();
        m_spread->setStartValue(m_step);
        m_spread->setEndValue(target);
        m_spread->start();
    }
    // Needed even without an animation, since the marked colour may have changed.
    update();
}

// Goes from last to first because later circles are painted over earlier ones. At step 12, a press
// at x = 30 on the middle line is 6 away from the centres 24 and 36, and swatch 2, the upper one,
// wins. Returns -1 if no circle is hit.
int SwatchStack::swatchAt(const QPoint& pos) const
{
    for (int i = int(SlideTagController::swatches.size()) - 1; i >= 0; --i) {
        const QPointF centre(i * m_step + 12, 12);
        if (QLineF(centre, pos).length() < 12)
            return i;
    }
    return -1;
}

void SwatchStack::paintEvent(QPaintEvent*)
{
    if (!m_tags)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::optional<quint32> current = m_tags->currentColor();
    for (std::size_t i = 0; i < SlideTagController::swatches.size(); ++i) {
        const quint32 color = SlideTagController::swatches[i];
        // The circle is 22 wide in a space of 24, which leaves the one pixel around it that the
        // glow fills.
        const QRectF circle(double(i) * m_step + 1, 1, 22, 22);
        const bool marked = current && *current == color;
        if (marked) {
            QColor glow(255, 255, 255, 60);
            painter.setPen(Qt::NoPen);
            painter.setBrush(glow);
            painter.drawEllipse(circle.adjusted(-1, -1, 1, 1));
        }
        painter.setBrush(QColor::fromRgba(color));
        painter.setPen(marked ? QPen(Qt::white, 2) : QPen(QColor(0x33, 0x33, 0x33), 1.5));
        painter.drawEllipse(circle);
    }
}

void SwatchStack::mousePressEvent(QMouseEvent* event)
{
    if (!m_tags)
        return;
    if (event->button() != Qt::LeftButton)
        return;
    const int i = swatchAt(event->position().toPoint());
    if (i >= 0)
        m_tags->handleColorTap(SlideTagController::swatches[std::size_t(i)]);
}

// Only records the hover state in the controller; the spreading starts in sync().
void SwatchStack::enterEvent(QEnterEvent*)
{
    if (m_tags)
        m_tags->setColorStackHovered(true);
}

void SwatchStack::leaveEvent(QEvent*)
{
    if (m_tags)
        m_tags->setColorStackHovered(false);
}

// ---- tag row ---------------------------------------------------------------------------------

TagRow::TagRow(SlideTagController& tags, QWidget* parent) : QWidget(parent), m_tags(&tags)
{
    setFixedHeight(30);
    setMinimumWidth(60);
}

QStringList TagRow::tags() const
{
    return m_tags ? m_tags->itemTags() : QStringList();
}

// Places the chips afresh from the item's tags on each call, so painting, hit tests and drops use
// the same positions. A text 30 wide gives a chip of 50, and the next chip starts at 56 when
// nothing is scrolled.
QList<QRectF> TagRow::chipRects() const
{
    QList<QRectF> out;
    const QFontMetricsF metrics(chipFont());
    double x = -m_offset;
    for (const QString& tag : tags()) {
        const double w = metrics.horizontalAdvance(tag) + 2 * kChipPadding;
        out.append(QRectF(x, (height() - kChipHeight) / 2, w, kChipHeight));
        x += w + kChipGap;
    }
    return out;
}

double TagRow::contentWidth() const
{
    const QList<QRectF> chips = chipRects();
    // The chips are already shifted left by the offset, so adding it back gives the unscrolled
    // width.
    return chips.isEmpty() ? 0 : chips.last().right() + m_offset;
}

void TagRow::clampOffset()
{
    // With 500 pixels of chips in a row of 300, the offset stays between 0 and 200. If the chips
    // fit, the upper limit is 0 and the row cannot scroll.
    m_offset = std::clamp(m_offset, 0.0, std::max(0.0, contentWidth() - width()));
}

int TagRow::chipAt(const QPoint& pos) const
{
    const QList<QRectF> chips = chipRects();
    for (int i = 0; i < chips.size(); ++i)
        if (chips[i].contains(pos))
            return i;
    return -1;
}

// Counts the chips whose centre lies left of x, so the result runs from 0 to the number of chips.
// With centres at 25, 81 and 137, a drop at x = 100 gives 2.
int TagRow::dropIndexAt(double x) const
{
    // The index counts the dragged chip's old place, as the controller expects.
    const QList<QRectF> chips = chipRects();
    int index = 0;
    for (const QRectF& chip : chips) {
        if (x > chip.center().x())
            ++index;
    }
    return index;
}

void TagRow::paintEvent(QPaintEvent*)
{
    if (!m_tags)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(chipFont());
    const QStringList names = tags();
    const QList<QRectF> chips = chipRects();
    for (int i = 0; i < chips.size(); ++i) {
        QRectF chip = chips[i];
        // The dragged chip is centred on the pointer while the others keep their places; the order
        // changes only on release.
        if (m_dragging && m_pressed == i)
            chip.moveLeft(m_dragX - chip.width() / 2);
        const bool active = m_tags->isTagActive(names[i]);
        painter.setPen(QPen(active ? kBlue : QColor(0x44, 0x44, 0x44), 1));
        painter.setBrush(active ? kBlue : QColor(0x33, 0x33, 0x33));
        painter.drawRoundedRect(chip.adjusted(0.5, 0.5, -0.5, -0.5), 6, 6);
        painter.setPen(active ? QColor(Qt::white) : QColor(0xBB, 0xBB, 0xBB));
        painter.drawText(chip, Qt::AlignCenter, names[i]);
    }
    // Both ends fade out over 3 % of the width.
    const double fade = width() * 0.03;
    QLinearGradient left(0, 0, fade, 0);
    left.setColorAt(0, kBarBackground);
    left.setColorAt(1, QColor(0x22, 0x22, 0x22, 0));
    painter.fillRect(QRectF(0, 0, fade, height()), left);
    QLinearGradient right(width() - fade, 0, width(), 0);
    right.setColorAt(0, QColor(0x22, 0x22, 0x22, 0));
    right.setColorAt(1, kBarBackground);
    painter.fillRect(QRectF(width() - fade, 0, fade, height()), right);
}

void TagRow::mousePressEvent(QMouseEvent* event)
{
    if (!m_tags)
        return;
    const int chip = chipAt(event->position().toPoint());
    if (chip < 0)
        return;
    if (event->button() == Qt::RightButton) {
        // The name is taken before the menu opens, because the tags may change while it is open
        // and the index could then mean another tag.
        const QString tag = tags().value(chip);
        QMenu menu(this);
        menu.setStyleSheet(QStringLiteral("QMenu { background: #1E1E1E; border-radius: 8px; padding: 4px; }"
                                          "QMenu::item { color: #EF5350; padding: 6px 16px; }"
                                          "QMenu::item:selected { background: #2A2A2A; }"));
        QAction* remove = menu.addAction(QStringLiteral("Delete Tag"));
        QPointer<TagRow> self(this);
        if (menu.exec(event->globalPosition().toPoint()) == remove && self && m_tags)
            m_tags->deleteTag(tag);
        return;
    }
    if (event->button() == Qt::LeftButton) {
        m_pressed = chip;
        m_pressPos = event->position().toPoint();
        m_dragging = false;
    }
}

void TagRow::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_pressed)
        return;
    // The distance counts only until the drag has begun; after that the chip follows even when the
    // pointer comes back to where it was pressed.
    if (!m_dragging && (event->position().toPoint() - m_pressPos).manhattanLength() < QApplication::startDragDistance())
        return;
    m_dragging = true;
    m_dragX = event->position().x();
    update();
}

void TagRow::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_tags)
        return;
    const std::optional<int> pressed = std::exchange(m_pressed, std::nullopt);
    if (!pressed || event->button() != Qt::LeftButton)
        return;
    if (std::exchange(m_dragging, false)) {
        const int to = dropIndexAt(event->position().x());
        // Both values mean the chip's old place, as the index still counts the chip itself. Chip 0
        // dropped just right of its own centre gives 1, and nothing moves.
        if (to != *pressed && to != *pressed + 1)
            m_tags->moveTag(*pressed, to);
        update();
        return;
    }
    // value() returns an empty string for an index past the end, so a press on a tag that has
    // since gone does nothing.
    if (const QString tag = tags().value(*pressed); !tag.isEmpty())
        m_tags->tapTag(tag);
}

void TagRow::wheelEvent(QWheelEvent* event)
{
    // The vertical wheel scrolls the row sideways.
    m_offset -= event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    clampOffset();
    update();
    event->accept();
}

void TagRow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    clampOffset();
}

} // namespace slide_tag_bar

// ---- the bar ---------------------------------------------------------------------------------

SlideTagBar::SlideTagBar(PresentationSession& session, QWidget* parent)
    : QWidget(parent), m_session(session), m_tags(session.controller<SlideTagController>()), m_alive(&m_tags)
{
    setFixedHeight(40);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(0);

    m_mode = new slide_tag_bar::ModeSwitch(m_tags, this);
    row->addWidget(m_mode);
    row->addSpacing(16);
    m_swatches = new slide_tag_bar::SwatchStack(m_tags, this);
    row->addWidget(m_swatches);
    row->addSpacing(24);

    auto* add = new DashedBox(this);
    add->setFixedSize(60, 26);
    add->setCursor(Qt::PointingHandCursor);
    auto* addLabel = new QLabel(QStringLiteral("Tag +"), add);
    addLabel->setAlignment(Qt::AlignCenter);
    addLabel->setStyleSheet(QStringLiteral("color: #999999; font-size: 11px; background: transparent;"));
    addLabel->setGeometry(0, 0, 60, 26);
    // The label covers the whole box, so without this it would stand between the mouse and the
    // box's onClick.
    addLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    QPointer<SlideTagBar> self(this);
    add->onClick = [this, self] {
        m_tags.beginAddingTag();
        // Removes text left from an earlier entry.
        m_input->clear();
        // Focused a moment later, once the input is shown.
        QTimer::singleShot(50, this, [self] {
            // Adding may have ended again within the 50 ms, and a hidden input should not take the
            // focus.
            if (self && self->m_inputBox->isVisible())
                self->m_input->setFocus(Qt::OtherFocusReason);
        });
    };
    m_addButton = add;
    row->addWidget(add);

    auto* box = new DashedBox(this);
    box->setFixedSize(100, 26);
    m_input = new QLineEdit(box);
    m_input->setPlaceholderText(QStringLiteral("Type Here"));
    m_input->setFrame(false);
    m_input->setGeometry(6, 3, 88, 20);
    m_input->setStyleSheet(QStringLiteral("QLineEdit { color: white; background: transparent; font-size: 11px; }"));
    // Lets eventFilter() see the input lose its focus.
    m_input->installEventFilter(this);
    connect(m_input, &QLineEdit::returnPressed, this, [this] { m_tags.submitNewTag(m_input->text()); });
    m_inputBox = box;
    row->addWidget(box);
    row->addSpacing(8);

    m_row = new slide_tag_bar::TagRow(m_tags, this);
    // The only part with a stretch factor, so it takes the remaining width and gives some up when
    // the swatches spread.
    row->addWidget(m_row, 1);

    connect(&m_tags, &SlideTagController::changed, this, &SlideTagBar::sync);
    SlideGridController& grid = session.controller<SlideGridController>();
    connect(&grid, &SlideGridController::selectionChanged, this, &SlideTagBar::sync);
    connect(&grid, &SlideGridController::slidesChanged, this, &SlideTagBar::sync);
    connect(&session, &PresentationSession::changed, this, &SlideTagBar::sync);
    // Sets the first state, above all which of the button and the input is shown, since no signal
    // has arrived yet.
    sync();
}

void SlideTagBar::sync()
{
    // Tested before m_tags is used, because the tab deletes its session before its widgets.
    if (!m_alive)
        return;
    const bool adding = m_tags.isAddingTag();
    m_addButton->setVisible(!adding);
    m_inputBox->setVisible(adding);
    m_mode->sync();
    m_swatches->sync();
    // ModeSwitch::sync() returns early if the pill need not move, and the tag row has no sync() at
    // all, so both are repainted from here.
    m_mode->update();
    m_row->update();
}

bool SlideTagBar::eventFilter(QObject* watched, QEvent* event)
{
    // sync() hides the input only when adding is over, so the focus loss this causes finds
    // isAddingTag() false and cancels nothing. The event is passed on in either case.
    if (watched == m_input && event->type() == QEvent::FocusOut && m_alive && m_tags.isAddingTag())
        m_tags.cancelAddingTag(); // leaving the input closes it without a tag
    return QWidget::eventFilter(watched, event);
}

void SlideTagBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), kBarBackground);
}

} // namespace orbek
