#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace orbek {

namespace panel {
class LabeledSlider;
class ToggleSwitch;
} // namespace panel

class SlidingSwitch;

// A row of square colour swatches that wraps; the swatch whose value equals the current one carries a
// green border. Used for the colour palette and the CSS background presets.
class SwatchRow : public QWidget
{
    Q_OBJECT
public:
    struct Swatch
    {
        quint32 colour;  // what is drawn
        QString tooltip; // a preset's name
        bool blocked = false;
    };

    SwatchRow(QList<Swatch> swatches, int size, int spacing, QWidget* parent = nullptr);

    void setSelected(int index); // -1 for none
    int selected() const { return m_selected; }
    int count() const { return int(m_swatches.size()); }
    QRect swatchRect(int index) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void picked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;

private:
    int columns(int width) const;

    QList<Swatch> m_swatches;
    int m_size;
    int m_spacing;
    int m_selected = -1;
};

// The shared controls of the overlay theme editor's properties panel. Each control reads its value
// through a getter and writes through a setter; refresh() shows the current values again in place
// (no control is rebuilt, so a slider being dragged keeps its grip).
class ObsEditorControls
{
public:
    // The twelve palette colours and the two preset tables.
    static const QList<quint32>& palette();
    struct Preset
    {
        QString name;
        QString css;
        quint32 swatch;
    };
    // The custom element background presets.
    static const QList<Preset>& backgroundPresets();
    // The title and body background presets.
    static const QList<Preset>& gradientPresets();

    void clear() { m_refreshers.clear(); }
    // Another refresher of a value shown in the panel.
    void add(std::function<void()> refresher) { m_refreshers.push_back(std::move(refresher)); }
    void refresh() const;

    QLabel* sectionHeader(const QString& text, QWidget* parent);
    QLabel* fieldLabel(const QString& text, QWidget* parent);
    QWidget* divider(QWidget* parent);
    // Applies the submitted text when it is a finite number; shows the value rounded otherwise.
    QWidget* numberField(const QString& label, std::function<double()> get, std::function<void(double)> set,
                         QWidget* parent);
    SlidingSwitch* switchControl(std::function<bool()> get, std::function<void(bool)> set, QWidget* parent);
    QToolButton* miniToggle(const QString& label, std::function<bool()> selected, std::function<void()> onTap,
                            QWidget* parent);
    // A row of equal toggles, one per (label, value), for a text field.
    QWidget* toggleRow(const QList<QPair<QString, QString>>& choices, std::function<QString()> get,
                       std::function<void(const QString&)> set, QWidget* parent);
    panel::LabeledSlider* slider(const QString& label, double minimum, double maximum, std::function<double()> get,
                                 std::function<void(double)> set, std::function<QString(double)> format,
                                 QWidget* parent);
    SwatchRow* colourPalette(std::function<quint32()> get, std::function<void(quint32)> set, QWidget* parent);
    SwatchRow* presetRow(const QList<Preset>& presets, int size, std::function<QString()> get,
                         std::function<void(const QString&)> set, QWidget* parent);
    // The font list; shows the current family (drawn in its face) also when it is not in the list.
    QComboBox* fontBox(const QStringList& fonts, std::function<QString()> get, std::function<void(const QString&)> set,
                       QWidget* parent, const QString& fallback = {});

private:
    std::vector<std::function<void()>> m_refreshers;
};

} // namespace orbek
