/*
 * Builds the small controls the artboard's side panels are put together from, and the style sheet
 * they share. An icon goes from its enum value to a resource path and then through one drawing
 * routine, either straight onto a painter or into a double-resolution pixmap. The swatch grid
 * derives its size, its painting and its hit testing from the same column arithmetic, so a click
 * lands on the swatch seen at that spot. The slider maps a range of doubles onto whole steps:
 * values set by code stay silent, while changes of the track are announced.
 */
#include "orbek/widgets/artboard/right_panel_parts.h"

#include "orbek/widgets/shell/svg_icon.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbek::panel {

// Goes through fromRgba because the QColor constructor that takes a QRgb drops the alpha byte and
// makes the colour opaque.
QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    // The capitals are stored in the label itself, so text() returns them rather than the string
    // passed in.
    auto* label = new QLabel(text.toUpper(), parent);
    QFont font = label->font();
    // Points to pixels at 96 dpi: 7.5 * 96 / 72 = 10.
    font.setPointSizeF(7.5); // 10 logical pixels
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #888888; background: transparent;"));
    label->setObjectName(QStringLiteral("sectionHeader"));
    return label;
}

// The margins belong to the surrounding box, so the whole divider takes 8 + 1 + 8 = 17 pixels of
// height and the panels can stack it with no spacing of their own.
QWidget* divider(QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 8);
    auto* line = new QWidget(box);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #2A2A2A;"));
    layout->addWidget(line);
    return box;
}

// ---- icons --------------------------------------------------------------------------------------

namespace {

// The panel icons are drawn on a 100-unit grid with lines 1/11 of the icon wide.
constexpr double kLineWidth = 100.0 / 11;
// At 1/11 of the icon, lines fall below this width once the icon is smaller than 13.2 pixels.
constexpr double kMinLinePixels = 1.2;

// The switch has no default label, so a compiler that checks enum switches can point out an icon
// without a case. Wallpaper and image share one drawing.
QString resource(Icon icon)
{
    const char* name = "";
    switch (icon) {
    case Icon::collapse:
        name = "collapse";
        break;
    case Icon::properties:
        name = "properties";
        break;
    case Icon::fullscreen:
        name = "fullscreen";
        break;
    case Icon::alignLeft:
        name = "align_left";
        break;
    case Icon::alignCenter:
        name = "align_center";
        break;
    case Icon::alignRight:
        name = "align_right";
        break;
    case Icon::edit:
        name = "edit";
        break;
    case Icon::upload:
        name = "upload";
        break;
    case Icon::download:
        name = "download";
        break;
    case Icon::dropDown:
        name = "drop_down";
        break;
    case Icon::dropUp:
        name = "drop_up";
        break;
    case Icon::tick:
        name = "tick";
        break;
    case Icon::video:
        name = "video";
        break;
    case Icon::audio:
        name = "audio";
        break;
    case Icon::wallpaper:
    case Icon::image:
        name = "image";
        break;
    case Icon::play:
        name = "play";
        break;
    case Icon::pause:
        name = "pause";
        break;
    case Icon::stop:
        name = "stop";
        break;
    case Icon::skipBack:
        name = "skip_back";
        break;
    case Icon::skipForward:
        name = "skip_forward";
        break;
    case Icon::speaker:
        name = "speaker";
        break;
    case Icon::muted:
        name = "muted";
        break;
    case Icon::flipHorizontal:
        name = "flip_horizontal";
        break;
    case Icon::flipVertical:
        name = "flip_vertical";
        break;
    case Icon::close:
        name = "close";
        break;
    case Icon::trash:
        name = "trash";
        break;
    case Icon::brokenImage:
        name = "broken_image";
        break;
    case Icon::layout:
        name = "layout";
        break;
    case Icon::grid:
        name = "grid";
        break;
    case Icon::textSize:
        name = "text_size";
        break;
    case Icon::bold:
        name = "bold";
        break;
    case Icon::clock:
        name = "clock";
        break;
    }
    return QStringLiteral(":/assets/icons/panel/%1.svg").arg(QLatin1String(name));
}

} // namespace

void drawIcon(QPainter& p, Icon icon, const QRectF& r, const QColor& color)
{
    // The icon stays square and centred: in a 30 x 20 rectangle it takes the middle 20 x 20. A
    // line width is handed on only for small icons, converted back to grid units: at 10 pixels a
    // normal line would be 0.91 wide, so 1.2 * 100 / 10 = 12 units are asked for. At 16 pixels the
    // line is 1.45 wide and the width stays empty.
    const double s = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    // Small icons keep lines of at least kMinLinePixels.
    const QByteArray width =
        s * kLineWidth / 100 < kMinLinePixels ? QByteArray::number(kMinLinePixels * 100 / s, 'f', 4) : QByteArray();
    SvgIcon::paint(p, resource(icon), box, color, width);
}

// Draws at twice the size and marks the pixmap with a ratio of 2, which keeps the icon sharp on
// high-density screens: size 16 gives 32 x 32 pixels that count as 16 x 16.
QIcon makeIcon(Icon icon, const QColor& color, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    // A new pixmap has undefined contents, so it is cleared before the icon is drawn over it.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is changed and copied into the icon.
        QPainter painter(&pixmap);
        drawIcon(painter, icon, QRectF(0, 0, size * 2, size * 2), color);
    }
    // Set only after painting. With the ratio already in place the painter would work in logical
    // units, and the doubled rectangle would run past the pixmap.
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

// ---- swatches -----------------------------------------------------------------------------------

namespace {
constexpr int kSwatchGap = 4;
}

SwatchGrid::SwatchGrid(QList<quint32> colors, int swatchSize, QWidget* parent)
    : QWidget(parent), m_colors(std::move(colors)), m_size(swatchSize)
{
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Tells the layout that the height follows from the width, as a narrower grid wraps into more
    // rows.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Only marks the colour and does not emit picked(), so a panel can call it while refreshing
// without writing the colour back.
void SwatchGrid::setCurrent(quint32 color)
{
    if (m_current == color)
        return;
    m_current = color;
    update();
}

// n swatches need n sizes but only n - 1 gaps, so one gap is added to the width before dividing.
// With swatches of 22 and a width of 180 that is 184 / 26 = 7 columns, which take 178. The result
// is at least 1, since the callers divide by it.
int SwatchGrid::columns(int width) const
{
    return std::max(1, (width + kSwatchGap) / (m_size + kSwatchGap));
}

int SwatchGrid::heightForWidth(int width) const
{
    const int cols = columns(width);
    // Rounds up, so a partly filled last row counts: 15 colours in 7 columns make 21 / 7 = 3 rows,
    // 74 high at a swatch size of 22. An empty list gives no rows and height 0.
    const int rows = (int(m_colors.size()) + cols - 1) / cols;
    return rows <= 0 ? 0 : rows * m_size + (rows - 1) * kSwatchGap;
}

QSize SwatchGrid::sizeHint() const
{
    return QSize(180, heightForWidth(180));
}

// One swatch is enough, so a layout may narrow the grid down to a single column.
QSize SwatchGrid::minimumSizeHint() const
{
    return QSize(m_size, m_size);
}

// Index 9 in 7 columns of 22-pixel swatches lies in column 2, row 1, at (52, 26). Painting and hit
// testing both use this, so a change here moves them together.
QRect SwatchGrid::swatchRect(int index) const
{
    const int cols = columns(width());
    return QRect((index % cols) * (m_size + kSwatchGap), (index / cols) * (m_size + kSwatchGap), m_size, m_size);
}

// Returns -1 for a point in a gap or past the last swatch.
int SwatchGrid::swatchAt(const QPoint& point) const
{
    for (int i = 0; i < m_colors.size(); ++i)
        if (swatchRect(i).contains(point))
            return i;
    return -1;
}

void SwatchGrid::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < m_colors.size(); ++i) {
        // A pen straddles the edge it follows, so the inset of 1 keeps the 2-wide accent border
        // inside the swatch.
        const QRectF rect = QRectF(swatchRect(i)).adjusted(1, 1, -1, -1);
        const bool selected = m_colors[i] == m_current;
        p.setBrush(argb(m_colors[i]));
        p.setPen(QPen(argb(selected ? kAccent : 0xFF333333), selected ? 2 : 1));
        p.drawRoundedRect(rect, 4, 4);
    }
}

// Leaves the current colour alone: the border moves when the owner calls setCurrent(). Clicking
// the colour that is already current still emits.
void SwatchGrid::mousePressEvent(QMouseEvent* event)
{
    const int index = swatchAt(event->position().toPoint());
    if (index >= 0 && event->button() == Qt::LeftButton)
        emit picked(m_colors[index]);
}

// ---- switch -------------------------------------------------------------------------------------

ToggleSwitch::ToggleSwitch(QWidget* parent, QSize size, quint32 accent)
    : QAbstractButton(parent), m_size(size), m_accent(accent)
{
    // The base class flips the checked state on a click; only the look is drawn here.
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size);
}

void ToggleSwitch::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF track = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = track.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(isChecked() ? argb(m_accent) : QColor(0x44, 0x44, 0x44));
    p.drawRoundedRect(track, radius, radius);
    // The knob keeps 2 pixels from the track's edge. For the default 32 x 18 the track is 31 x 17
    // and the knob 13 wide, at x = 2.5 when off and 16.5 when on.
    const double knob = track.height() - 4;
    const double x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
}

// ---- slider -------------------------------------------------------------------------------------

LabeledSlider::LabeledSlider(const QString& label, double minimum, double maximum,
                             std::function<QString(double)> format, QWidget* parent, int valueWidth, int steps)
    : QWidget(parent), m_minimum(minimum), m_maximum(maximum), m_steps(std::max(1, steps)), m_format(std::move(format))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(2);
    auto* row = new QHBoxLayout;
    auto* name = new QLabel(label, this);
    name->setStyleSheet(QStringLiteral("color: #BBBBBB;"));
    m_value = new QLabel(this);
    m_value->setFixedWidth(valueWidth);
    m_value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_value->setStyleSheet(QStringLiteral("color: #E0E0E0;"));
    row->addWidget(name, 1);
    row->addWidget(m_value);
    column->addLayout(row);
    m_slider = new QSlider(Qt::Horizontal, this);
    // The track counts whole steps from 0. The constructor holds the step count at 1 or more
    // because value() divides by it.
    m_slider->setRange(0, m_steps);
    m_slider->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_slider);
    // Runs for changes made on the track, such as a drag or the wheel; setValue() blocks it and
    // writes the text itself.
    connect(m_slider, &QSlider::valueChanged, this, [this](int) {
        const double v = value();
        m_value->setText(m_format ? m_format(v) : QString::number(v));
        emit valueChanged(v);
    });
    connect(m_slider, &QSlider::sliderPressed, this, &LabeledSlider::pressed);
    connect(m_slider, &QSlider::sliderReleased, this, &LabeledSlider::released);
}

void LabeledSlider::setValue(double value)
{
    const double span = m_maximum - m_minimum;
    // Clamping would let NaN through, so it is placed at the minimum first.
    const double held = std::isnan(value) ? m_minimum : std::clamp(value, m_minimum, m_maximum);
    // A range without extent would divide by zero, so it stays at position 0.
    const int position = span > 0 ? int(std::lround((held - m_minimum) / span * m_steps)) : 0;
    // Without the blocker, showing a stored value would emit valueChanged, and the rounded track
    // value would be written back over the exact one.
    const QSignalBlocker block(m_slider);
    m_slider->setValue(position);
    // The text tells the stored value even where the track can only show its end.
    m_value->setText(m_format ? m_format(value) : QString::number(value));
}

// Read from the track, so it is rounded to a step and held in the range. On a slider from 0 to 10,
// setValue(12.5) shows the text for 12.5 while this returns 10.
double LabeledSlider::value() const
{
    return m_minimum + (m_maximum - m_minimum) * m_slider->value() / double(m_steps);
}

ClickRow::ClickRow(std::function<void()> action, QWidget* parent) : QWidget(parent), m_action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
}

// A button inside the row takes its own presses, so they do not arrive here.
void ClickRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_action)
        m_action();
}

// The accent is written out in these rules, as #AB47BC and as rgba(171, 71, 188, 64), so a change
// of kAccent has to be repeated here. The negative handle margin lets the 12-pixel knob stand out
// above and below the 3-pixel groove.
QString panelStyleSheet()
{
    return QStringLiteral(
        "QWidget { color: #E0E0E0; }"
        "QLabel { background: transparent; }"
        "QToolButton, QPushButton { color: #E0E0E0; background: #242424; border: 1px solid #333333;"
        " border-radius: 4px; padding: 4px 6px; }"
        "QToolButton:hover, QPushButton:hover { background: #2E2E2E; }"
        "QToolButton:checked { background: rgba(171, 71, 188, 64); border-color: #AB47BC; }"
        "QLineEdit, QComboBox { color: #FFFFFF; background: #1A1A1A; border: 1px solid #444444;"
        " border-radius: 6px; padding: 3px 6px; }"
        "QComboBox::drop-down { border: none; width: 18px; }"
        "QComboBox QAbstractItemView { background: #1E1E1E; color: #FFFFFF; selection-background-color: #4A2A55; }"
        "QSlider::groove:horizontal { height: 3px; background: #333333; border-radius: 1px; }"
        "QSlider::sub-page:horizontal { background: #AB47BC; border-radius: 1px; }"
        "QSlider::handle:horizontal { background: #AB47BC; width: 12px; height: 12px; margin: -5px 0;"
        " border-radius: 6px; }"
        "QScrollArea { background: transparent; border: none; }");
}

} // namespace orbek::panel
