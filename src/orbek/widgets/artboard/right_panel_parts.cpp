#include "orbek/widgets/artboard/right_panel_parts.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orbek::panel {

QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

QString cssColor(quint32 value)
{
    const QColor c = argb(value);
    return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha());
}

QLabel* sectionHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text.toUpper(), parent);
    QFont font = label->font();
    font.setPointSizeF(7.5); // 10 logical pixels
    font.setWeight(QFont::DemiBold);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: #888888; background: transparent;"));
    label->setObjectName(QStringLiteral("sectionHeader"));
    return label;
}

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

void drawIcon(QPainter& p, Icon icon, const QRectF& r, const QColor& color)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(r.width(), r.height());
    const QRectF box(r.center().x() - s / 2, r.center().y() - s / 2, s, s);
    const auto at = [&](double fx, double fy) { return QPointF(box.left() + fx * s, box.top() + fy * s); };
    QPen pen(color, std::max(1.2, s / 11), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    const auto line = [&](double x1, double y1, double x2, double y2) { p.drawLine(at(x1, y1), at(x2, y2)); };
    const auto fillPath = [&](std::initializer_list<std::pair<double, double>> points) {
        QPainterPath path;
        bool first = true;
        for (const auto& [x, y] : points) {
            if (first)
                path.moveTo(at(x, y));
            else
                path.lineTo(at(x, y));
            first = false;
        }
        path.closeSubpath();
        p.fillPath(path, color);
    };
    switch (icon) {
    case Icon::collapse:
        line(0.35, 0.2, 0.65, 0.5);
        line(0.65, 0.5, 0.35, 0.8);
        break;
    case Icon::properties:
        for (int i = 0; i < 3; ++i) {
            const double y = 0.25 + i * 0.25;
            line(0.15, y, 0.85, y);
            const double knob = i == 1 ? 0.65 : 0.35;
            p.setBrush(color);
            p.drawEllipse(at(knob, y), s * 0.07, s * 0.07);
            p.setBrush(Qt::NoBrush);
        }
        break;
    case Icon::fullscreen:
        line(0.15, 0.35, 0.15, 0.15), line(0.15, 0.15, 0.35, 0.15);
        line(0.65, 0.15, 0.85, 0.15), line(0.85, 0.15, 0.85, 0.35);
        line(0.85, 0.65, 0.85, 0.85), line(0.85, 0.85, 0.65, 0.85);
        line(0.35, 0.85, 0.15, 0.85), line(0.15, 0.85, 0.15, 0.65);
        break;
    case Icon::alignLeft:
    case Icon::alignCenter:
    case Icon::alignRight: {
        const double lengths[] = {0.7, 0.45, 0.7, 0.45};
        for (int i = 0; i < 4; ++i) {
            const double y = 0.2 + i * 0.2;
            const double len = lengths[i];
            double x1 = 0.15;
            if (icon == Icon::alignCenter)
                x1 = 0.5 - len / 2;
            else if (icon == Icon::alignRight)
                x1 = 0.85 - len;
            line(x1, y, x1 + len, y);
        }
        break;
    }
    case Icon::wallpaper:
    case Icon::image:
        p.drawRoundedRect(QRectF(at(0.12, 0.18), at(0.88, 0.82)), s * 0.06, s * 0.06);
        fillPath({{0.2, 0.75}, {0.42, 0.45}, {0.58, 0.65}, {0.68, 0.55}, {0.8, 0.75}});
        p.setBrush(color);
        p.drawEllipse(at(0.68, 0.34), s * 0.06, s * 0.06);
        break;
    case Icon::brokenImage:
        p.drawRoundedRect(QRectF(at(0.12, 0.18), at(0.88, 0.82)), s * 0.06, s * 0.06);
        line(0.12, 0.62, 0.35, 0.45), line(0.35, 0.45, 0.5, 0.58), line(0.5, 0.58, 0.62, 0.4);
        line(0.62, 0.4, 0.88, 0.6);
        break;
    case Icon::edit:
        line(0.2, 0.8, 0.3, 0.55), line(0.3, 0.55, 0.68, 0.17), line(0.68, 0.17, 0.83, 0.32);
        line(0.83, 0.32, 0.45, 0.7), line(0.45, 0.7, 0.2, 0.8);
        break;
    case Icon::upload:
        line(0.5, 0.7, 0.5, 0.18), line(0.3, 0.38, 0.5, 0.18), line(0.5, 0.18, 0.7, 0.38);
        line(0.2, 0.85, 0.8, 0.85);
        break;
    case Icon::download:
        line(0.5, 0.15, 0.5, 0.67), line(0.3, 0.47, 0.5, 0.67), line(0.5, 0.67, 0.7, 0.47);
        line(0.2, 0.85, 0.8, 0.85);
        break;
    case Icon::dropDown:
        fillPath({{0.28, 0.4}, {0.72, 0.4}, {0.5, 0.64}});
        break;
    case Icon::dropUp:
        fillPath({{0.28, 0.62}, {0.72, 0.62}, {0.5, 0.38}});
        break;
    case Icon::tick:
        line(0.2, 0.52, 0.42, 0.74), line(0.42, 0.74, 0.82, 0.28);
        break;
    case Icon::video:
        p.drawRoundedRect(QRectF(at(0.1, 0.28), at(0.66, 0.72)), s * 0.06, s * 0.06);
        fillPath({{0.7, 0.5}, {0.9, 0.32}, {0.9, 0.68}});
        break;
    case Icon::audio:
        line(0.4, 0.75, 0.4, 0.2), line(0.4, 0.2, 0.78, 0.12), line(0.78, 0.12, 0.78, 0.65);
        p.setBrush(color);
        p.drawEllipse(at(0.31, 0.76), s * 0.1, s * 0.08);
        p.drawEllipse(at(0.69, 0.66), s * 0.1, s * 0.08);
        break;
    case Icon::play:
        fillPath({{0.3, 0.18}, {0.82, 0.5}, {0.3, 0.82}});
        break;
    case Icon::pause:
        p.fillRect(QRectF(at(0.27, 0.2), at(0.43, 0.8)), color);
        p.fillRect(QRectF(at(0.57, 0.2), at(0.73, 0.8)), color);
        break;
    case Icon::stop:
        p.fillRect(QRectF(at(0.25, 0.25), at(0.75, 0.75)), color);
        break;
    case Icon::skipBack:
        fillPath({{0.48, 0.25}, {0.48, 0.75}, {0.12, 0.5}});
        fillPath({{0.85, 0.25}, {0.85, 0.75}, {0.49, 0.5}});
        break;
    case Icon::skipForward:
        fillPath({{0.15, 0.25}, {0.15, 0.75}, {0.51, 0.5}});
        fillPath({{0.52, 0.25}, {0.52, 0.75}, {0.88, 0.5}});
        break;
    case Icon::speaker:
    case Icon::muted:
        fillPath({{0.12, 0.38}, {0.3, 0.38}, {0.52, 0.18}, {0.52, 0.82}, {0.3, 0.62}, {0.12, 0.62}});
        if (icon == Icon::speaker) {
            p.drawArc(QRectF(at(0.45, 0.3), at(0.75, 0.7)), -50 * 16, 100 * 16);
            p.drawArc(QRectF(at(0.45, 0.15), at(0.92, 0.85)), -50 * 16, 100 * 16);
        } else {
            line(0.64, 0.36, 0.88, 0.64), line(0.88, 0.36, 0.64, 0.64);
        }
        break;
    case Icon::flipHorizontal:
        fillPath({{0.42, 0.2}, {0.42, 0.8}, {0.1, 0.8}});
        p.drawPolygon(QPolygonF({at(0.58, 0.2), at(0.58, 0.8), at(0.9, 0.8)}));
        line(0.5, 0.1, 0.5, 0.9);
        break;
    case Icon::flipVertical:
        fillPath({{0.2, 0.42}, {0.8, 0.42}, {0.8, 0.1}});
        p.drawPolygon(QPolygonF({at(0.2, 0.58), at(0.8, 0.58), at(0.8, 0.9)}));
        line(0.1, 0.5, 0.9, 0.5);
        break;
    case Icon::close:
        line(0.25, 0.25, 0.75, 0.75), line(0.75, 0.25, 0.25, 0.75);
        break;
    case Icon::trash:
        line(0.2, 0.27, 0.8, 0.27), line(0.4, 0.27, 0.42, 0.15), line(0.42, 0.15, 0.58, 0.15);
        line(0.58, 0.15, 0.6, 0.27);
        p.drawRoundedRect(QRectF(at(0.27, 0.27), at(0.73, 0.87)), s * 0.05, s * 0.05);
        line(0.42, 0.4, 0.42, 0.75), line(0.58, 0.4, 0.58, 0.75);
        break;
    case Icon::layout:
        p.drawRoundedRect(QRectF(at(0.12, 0.15), at(0.88, 0.85)), s * 0.06, s * 0.06);
        line(0.12, 0.38, 0.88, 0.38), line(0.5, 0.38, 0.5, 0.85);
        break;
    case Icon::grid:
        p.drawRect(QRectF(at(0.15, 0.15), at(0.85, 0.85)));
        line(0.38, 0.15, 0.38, 0.85), line(0.62, 0.15, 0.62, 0.85);
        line(0.15, 0.38, 0.85, 0.38), line(0.15, 0.62, 0.85, 0.62);
        break;
    case Icon::textSize:
        line(0.1, 0.25, 0.5, 0.25), line(0.3, 0.25, 0.3, 0.82);
        line(0.55, 0.5, 0.9, 0.5), line(0.72, 0.5, 0.72, 0.82);
        break;
    case Icon::bold: {
        QFont font = p.font();
        font.setBold(true);
        font.setPixelSize(int(std::max(6.0, s * 0.85)));
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, QStringLiteral("B"));
        break;
    }
    case Icon::clock:
        p.drawEllipse(box.adjusted(s * 0.12, s * 0.12, -s * 0.12, -s * 0.12));
        line(0.5, 0.5, 0.5, 0.28), line(0.5, 0.5, 0.66, 0.6);
        break;
    }
    p.restore();
}

QIcon makeIcon(Icon icon, const QColor& color, int size)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        drawIcon(painter, icon, QRectF(0, 0, size * 2, size * 2), color);
    }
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
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void SwatchGrid::setCurrent(quint32 color)
{
    if (m_current == color)
        return;
    m_current = color;
    update();
}

int SwatchGrid::columns(int width) const
{
    return std::max(1, (width + kSwatchGap) / (m_size + kSwatchGap));
}

int SwatchGrid::heightForWidth(int width) const
{
    const int cols = columns(width);
    const int rows = (int(m_colors.size()) + cols - 1) / cols;
    return rows <= 0 ? 0 : rows * m_size + (rows - 1) * kSwatchGap;
}

QSize SwatchGrid::sizeHint() const
{
    return QSize(180, heightForWidth(180));
}

QSize SwatchGrid::minimumSizeHint() const
{
    return QSize(m_size, m_size);
}

QRect SwatchGrid::swatchRect(int index) const
{
    const int cols = columns(width());
    return QRect((index % cols) * (m_size + kSwatchGap), (index / cols) * (m_size + kSwatchGap), m_size, m_size);
}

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
        const QRectF rect = QRectF(swatchRect(i)).adjusted(1, 1, -1, -1);
        const bool selected = m_colors[i] == m_current;
        p.setBrush(argb(m_colors[i]));
        p.setPen(QPen(argb(selected ? kAccent : 0xFF333333), selected ? 2 : 1));
        p.drawRoundedRect(rect, 4, 4);
    }
}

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
    setCheckable(true);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(size);
}

void ToggleSwitch::setAccent(quint32 accent)
{
    m_accent = accent;
    update();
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
    m_slider->setRange(0, m_steps);
    m_slider->setFocusPolicy(Qt::NoFocus);
    column->addWidget(m_slider);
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
    const double held = std::isnan(value) ? m_minimum : std::clamp(value, m_minimum, m_maximum);
    const int position = span > 0 ? int(std::lround((held - m_minimum) / span * m_steps)) : 0;
    const QSignalBlocker block(m_slider);
    m_slider->setValue(position);
    // The text tells the stored value even where the track can only show its end.
    m_value->setText(m_format ? m_format(value) : QString::number(value));
}

double LabeledSlider::value() const
{
    return m_minimum + (m_maximum - m_minimum) * m_slider->value() / double(m_steps);
}

ClickRow::ClickRow(std::function<void()> action, QWidget* parent) : QWidget(parent), m_action(std::move(action))
{
    setCursor(Qt::PointingHandCursor);
}

void ClickRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && m_action)
        m_action();
}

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
