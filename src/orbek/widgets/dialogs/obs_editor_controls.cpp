/*
 * Builds the form controls of the OBS theme editor, each tied to its value by a get and a set
 * function instead of holding the value itself. Every control that shows a value adds a function
 * to m_refreshers, and refresh() runs them so that the widgets catch up with the model. User input
 * goes the other way, through set; most controls do not redraw themselves then, so the caller has
 * to see to a refresh after a change. SwatchRow is the painted row of colour squares that the
 * palette and the presets share.
 */
#include "orbek/widgets/dialogs/obs_editor_controls.h"

#include "orbek/services/overlay/obs_theme_editor_model.h"
#include "orbek/widgets/artboard/right_panel_parts.h"
#include "orbek/widgets/live/sliding_switch.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSignalBlocker>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace orbek {

namespace {

const QColor kGreen(0x66, 0xBB, 0x6A);

} // namespace

// ---- SwatchRow --------------------------------------------------------------------------------

SwatchRow::SwatchRow(QList<Swatch> swatches, int size, int spacing, QWidget* parent)
    : QWidget(parent), m_swatches(std::move(swatches)), m_size(size), m_spacing(spacing)
{
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    // The height depends on how many rows the swatches wrap into, and layouts ask heightForWidth()
    // only when the size policy says so.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Only moves the mark and emits nothing, so a refresh cannot loop back into set. An index that
// matches no swatch, such as -1, shows no mark.
void SwatchRow::setSelected(int index)
{
    if (index == m_selected)
        return;
    m_selected = index;
    update();
}

// The last swatch of a row needs no gap after it, hence the added spacing. With size 20 and
// spacing 5, a width of 130 gives 135 / 25 = 5 columns. A width of 10 would give 0, which is
// raised to 1 because the callers divide by the result.
int SwatchRow::columns(int width) const
{
    return std::max(1, (width + m_spacing) / (m_size + m_spacing));
}

// Painting, clicks and tooltips all use this rectangle, so they agree on where a swatch is. With 5
// columns and a step of 25, index 7 is column 2 of row 1 and starts at x 51, y 26.
QRect SwatchRow::swatchRect(int index) const
{
    const int cols = columns(width());
    return QRect((index % cols) * (m_size + m_spacing) + 1, (index / cols) * (m_size + m_spacing) + 1, m_size, m_size);
}

int SwatchRow::heightForWidth(int width) const
{
    // Division rounded up: 12 swatches in 5 columns make (12 + 4) / 5 = 3 rows, and with a step of
    // 25 the height is 3 * 25 + 2 = 77.
    const int rows = (count() + columns(width) - 1) / columns(width);
    return rows * (m_size + m_spacing) + 2;
}

// Prefers everything in one row: 12 swatches with a step of 25 ask for 300 by 27.
QSize SwatchRow::sizeHint() const
{
    return QSize(count() * (m_size + m_spacing), heightForWidth(count() * (m_size + m_spacing)));
}

// Room for a single swatch, so a narrow panel can squeeze the row and make it wrap.
QSize SwatchRow::minimumSizeHint() const
{
    return QSize(m_size + 2, m_size + 2);
}

void SwatchRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < count(); ++i) {
        // Drawn one pixel smaller on each side, which leaves room for the thicker border of the
        // selected swatch.
        const QRectF r = QRectF(swatchRect(i)).adjusted(1, 1, -1, -1);
        const Swatch& swatch = m_swatches.at(i);
        if (qAlpha(swatch.colour) < 255) {
            // A checker under translucent colours.
            painter.fillRect(r, QColor(0x55, 0x55, 0x55));
            painter.fillRect(QRectF(r.topLeft(), r.size() / 2), QColor(0x99, 0x99, 0x99));
            painter.fillRect(QRectF(r.center(), r.size() / 2), QColor(0x99, 0x99, 0x99));
        }
        painter.fillRect(r, QColor::fromRgba(swatch.colour));
        // A ring with a slash marks a swatch that stands for no colour. It fills the middle half
        // of the square.
        if (swatch.blocked) {
            painter.setPen(QPen(QColor(0x99, 0x99, 0x99), 1.5));
            const QRectF c = r.adjusted(r.width() * 0.25, r.height() * 0.25, -r.width() * 0.25, -r.height() * 0.25);
            painter.drawEllipse(c);
            painter.drawLine(c.topRight(), c.bottomLeft());
        }
        const bool on = i == m_selected;
        painter.setPen(on ? QPen(kGreen, 2) : QPen(QColor(0x44, 0x44, 0x44), 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(r, 3, 3);
    }
}

// A press in a gap between swatches emits nothing. The mark does not move here; it follows when
// setSelected() is called with the new state.
void SwatchRow::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < count(); ++i) {
        if (swatchRect(i).contains(event->position().toPoint())) {
            emit picked(i);
            return;
        }
    }
}

bool SwatchRow::event(QEvent* event)
{
    // The event is handled here in every case. Over a gap or a swatch without a text, a tooltip
    // still open from a neighbour is hidden.
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        for (int i = 0; i < count(); ++i) {
            if (swatchRect(i).contains(help->pos()) && !m_swatches.at(i).tooltip.isEmpty()) {
                QToolTip::showText(help->globalPos(), m_swatches.at(i).tooltip, this);
                return true;
            }
        }
        QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

// ---- tables -----------------------------------------------------------------------------------

const QList<quint32>& ObsEditorControls::palette()
{
    // Colours are 0xAARRGGBB, all opaque. The position in this list is also the swatch index in
    // colourPalette(), for marking as well as for picking.
    static const QList<quint32> colours = {0xFFFFFFFF, 0xFF000000, 0xFFFFD600, 0xFF00E676, 0xFF00B0FF, 0xFFFF4081,
                                           0xFFFF6D00, 0xFF9C27B0, 0xFF82B1FF, 0xFFEEEEEE, 0xFFFF5252, 0xFF69F0AE};
    return colours;
}

// The CSS text is the value that is stored and compared; the last number only paints the swatch.
// For "Dark", an alpha of 0.7 is about 179 of 255, which is 0xB3. A gradient is shown by its first
// colour alone.
const QList<ObsEditorControls::Preset>& ObsEditorControls::backgroundPresets()
{
    static const QList<Preset> presets = {
        {QStringLiteral("None"), QStringLiteral("rgba(0,0,0,0)"), 0x00000000},
        {QStringLiteral("Dark"), QStringLiteral("rgba(0,0,0,0.7)"), 0xB3000000},
        {QStringLiteral("Purple"), QStringLiteral("linear-gradient(135deg, rgba(128,0,128,0.8), rgba(75,0,130,0.7))"),
         0xCC800080},
        {QStringLiteral("Blue"), QStringLiteral("linear-gradient(135deg, rgba(0,100,200,0.8), rgba(0,50,150,0.7))"),
         0xCC0064C8},
        {QStringLiteral("Green"), QStringLiteral("linear-gradient(135deg, rgba(0,128,0,0.8), rgba(0,80,0,0.7))"),
         0xCC008000},
        {QStringLiteral("Red"), QStringLiteral("linear-gradient(135deg, rgba(200,0,0,0.8), rgba(120,0,0,0.7))"),
         0xCCC80000},
    };
    return presets;
}

// The texts differ from the background presets even where the names agree, so a value from one
// table is not recognised in the other.
const QList<ObsEditorControls::Preset>& ObsEditorControls::gradientPresets()
{
    static const QList<Preset> presets = {
        {QStringLiteral("Purple"), QStringLiteral("linear-gradient(135deg, rgba(128,0,128,0.75), rgba(75,0,130,0.65))"),
         0xBB800080},
        {QStringLiteral("Dark"), QStringLiteral("linear-gradient(180deg, rgba(20,20,20,0.80), rgba(10,10,10,0.90))"),
         0xCC141414},
        {QStringLiteral("Blue"), QStringLiteral("linear-gradient(135deg, rgba(13,71,161,0.80), rgba(21,101,192,0.70))"),
         0xCC0D47A1},
        {QStringLiteral("Teal"), QStringLiteral("linear-gradient(135deg, rgba(0,77,64,0.80), rgba(0,105,92,0.70))"),
         0xCC004D40},
        {QStringLiteral("Red"), QStringLiteral("linear-gradient(135deg, rgba(183,28,28,0.80), rgba(211,47,47,0.70))"),
         0xCCB71C1C},
        {QStringLiteral("None"), QStringLiteral("rgba(0,0,0,0)"), 0x00000000},
    };
    return presets;
}

// ---- controls ---------------------------------------------------------------------------------

void ObsEditorControls::refresh() const
{
    // Runs in the order in which the controls were built. The functions hold plain widget
    // pointers, so the widgets must still exist when this is called.
    for (const auto& refresh : m_refreshers)
        refresh();
}

QLabel* ObsEditorControls::sectionHeader(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #66BB6A; font-weight: bold; font-size: 11px; letter-spacing: 1px; "
                                        "padding-top: 4px;"));
    return label;
}

QLabel* ObsEditorControls::fieldLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #888888; font-size: 11px;"));
    return label;
}

QWidget* ObsEditorControls::divider(QWidget* parent)
{
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->setContentsMargins(0, 10, 0, 10);
    auto* line = new QFrame(holder);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: #2A2A2A; border: none;"));
    layout->addWidget(line);
    return holder;
}

QWidget* ObsEditorControls::numberField(const QString& label, std::function<double()> get,
                                        std::function<void(double)> set, QWidget* parent)
{
    auto* box = new QFrame(parent);
    box->setFixedHeight(32);
    box->setObjectName(QStringLiteral("numberBox"));
    box->setStyleSheet(QStringLiteral("QFrame#numberBox { background: #1A1A1A; border: 1px solid #333333; "
                                      "border-radius: 4px; } QLineEdit { background: transparent; border: none; "
                                      "color: white; }"));
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(6, 0, 4, 0);
    layout->setSpacing(4);
    auto* name = new QLabel(label, box);
    name->setStyleSheet(QStringLiteral("color: #777777; font-size: 10px;"));
    layout->addWidget(name);
    auto* edit = new QLineEdit(box);
    edit->setObjectName(QStringLiteral("number"));
    edit->setProperty("part", label);
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    layout->addWidget(edit, 1);
    // Text the user is typing is left alone: a field that has the focus and was modified is
    // skipped, otherwise a refresh in the middle of typing would wipe it out. setText() clears the
    // modified flag.
    const auto show = [edit, get] {
        const QString text = ObsThemeEditorModel::numberText(get());
        if (edit->text() != text && !(edit->hasFocus() && edit->isModified()))
            edit->setText(text);
    };
    show();
    m_refreshers.push_back(show);
    // Return is the only way a typed number reaches set. Text that cannot be parsed changes
    // nothing. In both cases the field then shows what get() gives, so a value the model adjusted
    // appears as adjusted.
    QObject::connect(edit, &QLineEdit::returnPressed, edit, [edit, get, set] {
        if (const std::optional<double> value = ObsThemeEditorModel::parseNumber(edit->text()))
            set(*value);
        edit->setModified(false);
        edit->setText(ObsThemeEditorModel::numberText(get()));
    });
    // Qt sends this after Return as well as when the focus leaves. With the focus still here it
    // was Return, which is handled above; otherwise the typed text is dropped and the model's
    // value comes back.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, get] {
        if (!edit->hasFocus()) {
            edit->setModified(false);
            edit->setText(ObsThemeEditorModel::numberText(get()));
        }
    });
    return box;
}

SlidingSwitch* ObsEditorControls::switchControl(std::function<bool()> get, std::function<void(bool)> set,
                                                QWidget* parent)
{
    // Green track with the knob at the right when on, dark with it at the left; the knob slides in 150 ms.
    auto* toggle = new SlidingSwitch(QSize(32, 18), QColor(0x66, 0xBB, 0x6A), parent, QColor(0x33, 0x33, 0x33), 150);
    toggle->placeAt(get());
    m_refreshers.push_back([toggle, get] {
        if (toggle->isOn() != get())
            toggle->setOn(get());
    });
    // The new value is the opposite of what get() says now, not of what the switch shows, so the
    // model decides even if the two differ for a moment.
    QObject::connect(toggle, &QAbstractButton::clicked, toggle, [get, set] { set(!get()); });
    return toggle;
}

QToolButton* ObsEditorControls::miniToggle(const QString& label, std::function<bool()> selected,
                                           std::function<void()> onTap, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setText(label);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(26);
    // The dynamic property remembers the state last drawn. It is not valid before the first call,
    // so the first call sets a style whichever state it finds.
    const auto show = [button, selected] {
        const bool on = selected();
        // Restyling is costly: only when the state changes.
        if (button->property("selected").isValid() && button->property("selected").toBool() == on)
            return;
        button->setProperty("selected", on);
        button->setStyleSheet(on ? QStringLiteral("QToolButton { background: #2E7D32; border: 1px solid #66BB6A; "
                                                  "color: white; font-weight: 600; border-radius: 4px; }")
                                 : QStringLiteral("QToolButton { background: #222222; border: 1px solid #333333; "
                                                  "color: #888888; border-radius: 4px; }"));
    };
    show();
    m_refreshers.push_back(show);
    QObject::connect(button, &QToolButton::clicked, button, [onTap] { onTap(); });
    return button;
}

// The buttons exclude each other only through the value: each one compares get() with its own. A
// value that is not among the choices leaves all of them dark, and a tap on the lit one sets the
// same value again.
QWidget* ObsEditorControls::toggleRow(const QList<QPair<QString, QString>>& choices, std::function<QString()> get,
                                      std::function<void(const QString&)> set, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    for (const auto& [label, value] : choices) {
        layout->addWidget(miniToggle(
            label, [get, value] { return get() == value; }, [set, value] { set(value); }, row));
    }
    return row;
}

panel::LabeledSlider* ObsEditorControls::slider(const QString& label, double minimum, double maximum,
                                                std::function<double()> get, std::function<void(double)> set,
                                                std::function<QString(double)> format, QWidget* parent)
{
    auto* slider = new panel::LabeledSlider(label, minimum, maximum, std::move(format), parent, 48);
    slider->setProperty("part", label);
    // Green up to the thumb, dark after it.
    slider->slider()->setFixedHeight(20);
    slider->slider()->setStyleSheet(
        QStringLiteral("QSlider::groove:horizontal { height: 4px; background: #333333; border-radius: 2px; }"
                       "QSlider::sub-page:horizontal { background: #66BB6A; border-radius: 2px; }"
                       "QSlider::add-page:horizontal { background: #333333; border-radius: 2px; }"
                       "QSlider::handle:horizontal { background: #FFFFFF; width: 12px; height: 12px; margin: -4px 0; "
                       "border-radius: 6px; }"));
    // Set before the signal is connected, so building the slider does not write the value back
    // through set.
    slider->setValue(get());
    m_refreshers.push_back([slider, get] { slider->setValue(get()); });
    QObject::connect(slider, &panel::LabeledSlider::valueChanged, slider, [set](double v) { set(v); });
    return slider;
}

SwatchRow* ObsEditorControls::colourPalette(std::function<quint32()> get, std::function<void(quint32)> set,
                                            QWidget* parent)
{
    QList<SwatchRow::Swatch> swatches;
    for (const quint32 colour : palette())
        swatches.append({colour, QString(), false});
    auto* row = new SwatchRow(swatches, 20, 5, parent);
    // Compares the full number including alpha, so a half-transparent white (0x80FFFFFF) is not
    // found among the opaque colours; indexOf then gives -1 and no swatch is marked.
    const auto show = [row, get] { row->setSelected(int(palette().indexOf(get()))); };
    show();
    m_refreshers.push_back(show);
    QObject::connect(row, &SwatchRow::picked, row, [set](int i) { set(palette().at(i)); });
    return row;
}

SwatchRow* ObsEditorControls::presetRow(const QList<Preset>& presets, int size, std::function<QString()> get,
                                        std::function<void(const QString&)> set, QWidget* parent)
{
    QList<SwatchRow::Swatch> swatches;
    // A fully transparent preset would look like a bare checker, so it is marked as blocked and
    // gets the ring with the slash.
    for (const Preset& preset : presets)
        swatches.append({preset.swatch, preset.name, qAlpha(preset.swatch) == 0});
    auto* row = new SwatchRow(swatches, size, 6, parent);
    // Holds its own copy of the presets, so the caller's list need not outlive this call. The
    // comparison is by exact text: a gradient that differs by a single space matches no preset,
    // and nothing is marked.
    const auto show = [row, presets, get] {
        const QString current = get();
        int selected = -1;
        for (int i = 0; i < int(presets.size()); ++i) {
            if (presets.at(i).css == current) {
                selected = i;
                break;
            }
        }
        row->setSelected(selected);
    };
    show();
    m_refreshers.push_back(show);
    QObject::connect(row, &SwatchRow::picked, row, [set, presets](int i) { set(presets.at(i).css); });
    return row;
}

QComboBox* ObsEditorControls::fontBox(const QStringList& fonts, std::function<QString()> get,
                                      std::function<void(const QString&)> set, QWidget* parent, const QString& fallback)
{
    auto* box = new QComboBox(parent);
    box->setFixedHeight(30);
    box->setMaxVisibleItems(8);
    for (const QString& family : fonts) {
        box->addItem(family);
        // Each entry is drawn in its own typeface, as a preview in the open list.
        QFont face(family);
        face.setPixelSize(11);
        box->setItemData(box->count() - 1, face, Qt::FontRole);
    }
    const auto show = [box, fonts, get, fallback] {
        QString family = get();
        // The fallback is for display only; the model keeps its own value until the user picks a
        // font.
        if (!fonts.contains(family) && !fallback.isEmpty())
            family = fallback;
        // Nothing is rebuilt while the family stays the same; the first call gets through because
        // the property is not set yet.
        if (box->property("shown").isValid() && box->property("shown").toString() == family)
            return;
        box->setProperty("shown", family);
        // Switching the mode and the index makes the box send signals of its own, which must not
        // look like a choice by the user.
        const QSignalBlocker block(box);
        int index = int(fonts.indexOf(family));
        // The order matters: a combo box has a line edit only while it is editable, so that comes
        // first, before the text is set and made read-only.
        if (index < 0) {
            // Not in the list: shown as it is, without adding it to the list.
            box->setEditable(true);
            box->setCurrentIndex(-1);
            box->setEditText(family);
            box->lineEdit()->setReadOnly(true);
        } else {
            // Removes the line edit of an earlier unlisted family, so the box is a plain list
            // again.
            box->setEditable(false);
            box->setCurrentIndex(index);
        }
        QFont face(family);
        face.setPixelSize(11);
        box->setFont(face);
    };
    show();
    m_refreshers.push_back(show);
    // Fires only for a pick by the user, so show() never ends up in set.
    QObject::connect(box, &QComboBox::activated, box, [box, set](int i) {
        const QString family = box->itemText(i);
        if (!family.isEmpty())
            set(family);
    });
    return box;
}

} // namespace orbek
