#pragma once

// Small controls shared by the panels of the artboard's right panel: section headings, dividers,
// colour swatches, switches, labelled sliders and the line icons the panels draw.

#include <QAbstractButton>
#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QList>
#include <QWidget>

#include <functional>

class QSlider;

namespace orbek::panel {

constexpr quint32 kAccent = 0xFFAB47BC;
constexpr quint32 kBackground = 0xFF1A1A1A;
constexpr quint32 kBorder = 0xFF333333;
constexpr quint32 kMuted = 0xFF888888;
constexpr quint32 kText = 0xFFE0E0E0;

QColor argb(quint32 value);

// 10 pt grey capitals, weight 600, letter spacing 0.5.
QLabel* sectionHeader(const QString& text, QWidget* parent);
// A 1-pixel line with 8 pixels above and below.
QWidget* divider(QWidget* parent);

enum class Icon
{
    collapse,   // chevron to the right
    properties, // three sliders
    fullscreen,
    alignLeft,
    alignCenter,
    alignRight,
    wallpaper,
    edit,
    upload,
    download,
    dropDown,
    dropUp,
    tick,
    video,
    audio,
    image,
    play,
    pause,
    stop,
    skipBack,
    skipForward,
    speaker,
    muted,
    flipHorizontal,
    flipVertical,
    close,
    trash,
    brokenImage,
    layout,
    grid,
    textSize,
    bold,
    clock,
};
void drawIcon(QPainter& painter, Icon icon, const QRectF& rect, const QColor& color);
QIcon makeIcon(Icon icon, const QColor& color, int size = 16);

// Colour swatches in rows that wrap, 4 apart; the swatch equal to the current colour carries the
// accent border. Clicking one emits picked(). Never takes the keyboard focus, so an in-place text
// field keeps its selection while a swatch is clicked.
class SwatchGrid : public QWidget
{
    Q_OBJECT
public:
    SwatchGrid(QList<quint32> colors, int swatchSize, QWidget* parent = nullptr);

    void setCurrent(quint32 color);
    quint32 current() const { return m_current; }
    const QList<quint32>& colors() const { return m_colors; }
    // The swatch rectangle at the widget's present width.
    QRect swatchRect(int index) const;
    int swatchAt(const QPoint& point) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void picked(quint32 color);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    int columns(int width) const;

    QList<quint32> m_colors;
    int m_size;
    quint32 m_current = 0;
};

// An on/off switch: a rounded track in the accent colour when on, dark grey when off.
class ToggleSwitch : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr, QSize size = QSize(32, 18), quint32 accent = kAccent);
    QSize sizeHint() const override { return m_size; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QSize m_size;
    quint32 m_accent;
};

// A row with a label on the left and the value text right-aligned in a fixed cell, above a slider
// over a continuous range (1000 steps). Emits valueChanged for every value the slider reports and
// pressed/released around a drag.
class LabeledSlider : public QWidget
{
    Q_OBJECT
public:
    LabeledSlider(const QString& label, double minimum, double maximum, std::function<QString(double)> format,
                  QWidget* parent = nullptr, int valueWidth = 40, int steps = 1000);

    // Shows a value (held at the nearest end of the track) without emitting.
    void setValue(double value);
    double value() const;
    QSlider* slider() const { return m_slider; }
    QLabel* valueLabel() const { return m_value; }

signals:
    void valueChanged(double value);
    void pressed();
    void released();

private:
    double m_minimum;
    double m_maximum;
    int m_steps;
    std::function<QString(double)> m_format;
    QSlider* m_slider;
    QLabel* m_value;
};

// A row that runs its action on a left click anywhere on it outside its own buttons.
class ClickRow : public QWidget
{
public:
    ClickRow(std::function<void()> action, QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    std::function<void()> m_action;
};

// The common look of the panels: dark background, light text, flat buttons.
QString panelStyleSheet();

} // namespace orbek::panel
