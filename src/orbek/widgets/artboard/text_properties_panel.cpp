/*
 * Shows and edits the text properties of one canvas element: character, paragraph, colour, stroke
 * and shadow. Data moves in a circle: a user's action calls the controller, and refresh() copies
 * the element's state back into the widgets. The circle does not feed itself, because the buttons,
 * the family box and the swatches are connected to signals that only a user's action sends, and
 * the sliders are silent when set by code. The constructor builds the sections before its first
 * refresh(), which uses the widgets they create. The controls wired here refuse the keyboard
 * focus, so an in-place text editor can keep its selection while they are clicked.
 */
#include "orbek/widgets/artboard/text_properties_panel.h"

#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/widgets/artboard/font_size_field.h"
#include "orbek/widgets/artboard/right_panel_parts.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace orbek {

using panel::Icon;
using Slider = TextPropertiesController::Slider;

namespace {

// Copies the palette into the list type the swatch grid takes, so each grid has its own list.
QList<quint32> paletteList()
{
    const auto& palette = text_properties::elementPalette();
    return QList<quint32>(palette.begin(), palette.end());
}

// The expanding width lets the buttons of a row share it evenly. A click flips the checked state
// by itself at once; refresh() then sets it to what the element really has.
QToolButton* toggleButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setCheckable(true);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setFixedHeight(28);
    return button;
}

// A 20 x 20 colour box; clickable when it is a preview that steps through the quick colours.
QToolButton* colorPreview(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setFixedSize(20, 20);
    button->setFocusPolicy(Qt::NoFocus);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// Multiplies the colour's own alpha by the opacity: an opaque colour at 0.5 gets an alpha of about
// 128. An opacity outside 0 to 1 is clamped, and NaN counts as 1. The rule names both widget types
// because the text colour's preview is a label while those of stroke and shadow are buttons.
void paintPreview(QWidget* preview, quint32 color, double opacity = 1)
{
    QColor c = panel::argb(color);
    c.setAlphaF(c.alphaF() * std::clamp(std::isnan(opacity) ? 1.0 : opacity, 0.0, 1.0));
    preview->setStyleSheet(
        QStringLiteral("QToolButton, QLabel { background: %1; border: 1px solid #555555;"
                       " border-radius: 4px; padding: 0; }")
            .arg(QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha())));
}

// Returns the box and hands its layout out through the pointer. The box owns the layout, so
// callers only fill it.
QWidget* section(QWidget* parent, QVBoxLayout** layout)
{
    auto* box = new QWidget(parent);
    *layout = new QVBoxLayout(box);
    (*layout)->setContentsMargins(0, 0, 0, 0);
    (*layout)->setSpacing(6);
    return box;
}

} // namespace

// The controller works on the same canvas and takes over the measurer. The family list is fixed
// here, so a font loaded later does not show up in a panel that already exists.
TextPropertiesPanel::TextPropertiesPanel(ArtboardCanvas& canvas, const QStringList& loadedFamilies, QWidget* parent,
                                         text_properties::TextBlockMeasurer measure)
    : QWidget(parent), m_canvas(canvas), m_controller(canvas, std::move(measure)),
      m_families(text_properties::fontFamilies(loadedFamilies))
{
    setObjectName(QStringLiteral("textProperties"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(0);
    column->addWidget(buildCharacter());
    column->addWidget(panel::divider(this));
    column->addWidget(buildParagraph());
    column->addWidget(panel::divider(this));
    column->addWidget(buildAppearance());
    column->addWidget(panel::divider(this));
    column->addWidget(buildStroke());
    column->addWidget(panel::divider(this));
    column->addWidget(buildShadow());
    column->addStretch(1);
    // Has to come last, since it dereferences the widgets the build methods create.
    refresh();
}

QWidget* TextPropertiesPanel::buildCharacter()
{
    QVBoxLayout* layout;
    QWidget* box = section(this, &layout);
    layout->addWidget(panel::sectionHeader(QStringLiteral("Character"), box));

    m_autoText = new QToolButton(box);
    m_autoText->setObjectName(QStringLiteral("autoTextChip"));
    m_autoText->setText(QStringLiteral("Auto Text"));
    m_autoText->setCheckable(true);
    m_autoText->setFocusPolicy(Qt::NoFocus);
    m_autoText->setCursor(Qt::PointingHandCursor);
    m_autoText->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Connected to clicked rather than toggled: setChecked() in refresh() would send toggled and
    // switch the mode again.
    connect(m_autoText, &QToolButton::clicked, this, [this] { m_controller.toggleAutoText(); });
    layout->addWidget(m_autoText, 0, Qt::AlignLeft);

    m_family = new QComboBox(box);
    m_family->setObjectName(QStringLiteral("fontFamily"));
    m_family->setFocusPolicy(Qt::NoFocus);
    m_family->setMaxVisibleItems(11); // about 300 high
    // Long family names must not widen the panel: the box takes the panel's width.
    m_family->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_family->setMinimumContentsLength(6);
    m_family->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // Adds the families in list order, so a row of the box and an index into m_families mean the
    // same entry; refresh() relies on that. Each name is drawn in its own typeface.
    for (const QString& family : m_families) {
        m_family->addItem(family);
        QFont font(family);
        font.setPixelSize(12);
        m_family->setItemData(m_family->count() - 1, font, Qt::FontRole);
    }
    // The box draws no arrow of its own under the panel's style.
    auto* arrow = new QLabel(m_family);
    arrow->setPixmap(panel::makeIcon(Icon::dropDown, QColor(0x88, 0x88, 0x88), 14).pixmap(14, 14));
    // Lets a click on the arrow fall through to the box beneath it and open the list.
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    // A layout on the combo box itself keeps the arrow at its right edge, 6 pixels in, when the
    // width changes.
    auto* arrowRow = new QHBoxLayout(m_family);
    arrowRow->setContentsMargins(0, 0, 6, 0);
    arrowRow->addStretch(1);
    arrowRow->addWidget(arrow);
    // activated is sent only when the user picks an entry, not when refresh() sets the index.
    connect(m_family, &QComboBox::activated, this,
            [this](int index) { m_controller.setFontFamily(index >= 0 ? m_family->itemText(index) : QString()); });
    layout->addWidget(m_family);

    // A wrapper around the size field, so that fading and blocking the mouse act on the whole
    // field at once.
    m_sizeBox = new QWidget(box);
    auto* sizeRow = new QHBoxLayout(m_sizeBox);
    sizeRow->setContentsMargins(0, 0, 0, 0);
    m_size = new FontSizeField(72, m_sizeBox);
    connect(m_size, &FontSizeField::sizeChosen, this, [this](int size) { m_controller.setFontSize(size); });
    sizeRow->addWidget(m_size);
    // The box takes ownership of the effect. refresh() casts the box's effect to this type without
    // a check, so another kind of effect must not be put in its place.
    auto* fade = new QGraphicsOpacityEffect(m_sizeBox);
    fade->setOpacity(1);
    m_sizeBox->setGraphicsEffect(fade);
    layout->addWidget(m_sizeBox);

    auto* styles = new QHBoxLayout;
    styles->setSpacing(4);
    m_bold = toggleButton(box);
    m_bold->setText(QStringLiteral("B"));
    m_italic = toggleButton(box);
    m_italic->setText(QStringLiteral("I"));
    m_underline = toggleButton(box);
    m_underline->setText(QStringLiteral("U"));
    // Each letter is drawn in the style it switches, starting from the button's own font.
    QFont bold = m_bold->font();
    bold.setPixelSize(13);
    bold.setBold(true);
    m_bold->setFont(bold);
    QFont italic = m_italic->font();
    italic.setPixelSize(13);
    italic.setItalic(true);
    m_italic->setFont(italic);
    QFont underline = m_underline->font();
    underline.setPixelSize(13);
    underline.setUnderline(true);
    m_underline->setFont(underline);
    connect(m_bold, &QToolButton::clicked, this, [this] { m_controller.toggleBold(); });
    connect(m_italic, &QToolButton::clicked, this, [this] { m_controller.toggleItalic(); });
    connect(m_underline, &QToolButton::clicked, this, [this] { m_controller.toggleUnderline(); });
    styles->addWidget(m_bold);
    styles->addWidget(m_italic);
    styles->addWidget(m_underline);
    layout->addLayout(styles);
    return box;
}

QWidget* TextPropertiesPanel::buildParagraph()
{
    QVBoxLayout* layout;
    QWidget* box = section(this, &layout);
    layout->addWidget(panel::sectionHeader(QStringLiteral("Paragraph"), box));
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    // The words serve three purposes: the value given to the controller, the key that refresh()
    // compares with the element's textAlign, and the end of the tooltip. Changing one of them
    // changes all three.
    const std::pair<QString, Icon> aligns[] = {
        {QStringLiteral("left"), Icon::alignLeft},
        {QStringLiteral("center"), Icon::alignCenter},
        {QStringLiteral("right"), Icon::alignRight},
    };
    for (const auto& [align, icon] : aligns) {
        QToolButton* button = toggleButton(box);
        button->setIcon(panel::makeIcon(icon, QColor(0xE0, 0xE0, 0xE0)));
        button->setToolTip(QStringLiteral("Align ") + align);
        // The array ends with this method while the connection lives on, so the lambda holds its
        // own copy of the word.
        const QString value = align;
        connect(button, &QToolButton::clicked, this, [this, value] { m_controller.setTextAlign(value); });
        m_align.insert(align, button);
        row->addWidget(button);
    }
    layout->addLayout(row);
    return box;
}

QWidget* TextPropertiesPanel::buildAppearance()
{
    QVBoxLayout* layout;
    QWidget* box = section(this, &layout);
    layout->addWidget(panel::sectionHeader(QStringLiteral("Appearance"), box));
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Color"), box), 1);
    // A label rather than a button: the text colour is chosen from the swatches only, without the
    // stepping that the stroke and shadow previews offer.
    m_colorPreview = new QLabel(box);
    m_colorPreview->setFixedSize(20, 20);
    row->addWidget(m_colorPreview);
    layout->addLayout(row);
    m_textSwatches = new panel::SwatchGrid(paletteList(), 22, box);
    connect(m_textSwatches, &panel::SwatchGrid::picked, this, [this](quint32 c) { m_controller.setTextColor(c); });
    layout->addWidget(m_textSwatches);
    return box;
}

// Range and value text both come from the controller, so the track and the label follow the rules
// of the property being edited.
panel::LabeledSlider* TextPropertiesPanel::makeSlider(const QString& label, Slider which, QWidget* parent)
{
    const auto range = TextPropertiesController::rangeOf(which);
    auto* slider = new panel::LabeledSlider(
        label, range.minimum, range.maximum,
        [which](double v) { return TextPropertiesController::valueText(which, v); }, parent);
    // Press and release enclose a drag, which lets the controller handle its many value changes as
    // one gesture. A turn of the wheel changes the value without either of them, so
    // setSliderValue() is also called outside a gesture.
    connect(slider, &panel::LabeledSlider::pressed, this, [this] { m_controller.beginSliderGesture(); });
    connect(slider, &panel::LabeledSlider::released, this, [this] { m_controller.endSliderGesture(); });
    connect(slider, &panel::LabeledSlider::valueChanged, this,
            [this, which](double v) { m_controller.setSliderValue(which, v); });
    // The enum value is the key by which slider() finds the control and refresh() fills it, so
    // each property can have one slider here; a second would replace the first in the map.
    m_sliders.insert(int(which), slider);
    return slider;
}

QWidget* TextPropertiesPanel::buildStroke()
{
    QVBoxLayout* layout;
    QWidget* box = section(this, &layout);
    layout->addWidget(panel::sectionHeader(QStringLiteral("Stroke"), box));
    auto* row = new QHBoxLayout;
    m_strokeSwitch = new panel::ToggleSwitch(box);
    // clicked carries the state after the click and is not sent by setChecked(), so refresh() can
    // move the switch without calling the controller.
    connect(m_strokeSwitch, &panel::ToggleSwitch::clicked, this,
            [this](bool on) { m_controller.setStrokeEnabled(on); });
    row->addWidget(m_strokeSwitch);
    row->addWidget(new QLabel(QStringLiteral("Enable"), box), 1);
    m_strokePreview = colorPreview(box);
    m_strokePreview->setToolTip(QStringLiteral("Next colour"));
    connect(m_strokePreview, &QToolButton::clicked, this, [this] { m_controller.cycleStrokeColor(); });
    row->addWidget(m_strokePreview);
    layout->addLayout(row);

    // Swatches and width sit in one widget, so refresh() can hide them together when the stroke is
    // off. The switch stays outside it and remains reachable.
    m_strokeBody = new QWidget(box);
    auto* body = new QVBoxLayout(m_strokeBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    m_strokeSwatches = new panel::SwatchGrid(paletteList(), 22, m_strokeBody);
    connect(m_strokeSwatches, &panel::SwatchGrid::picked, this, [this](quint32 c) { m_controller.setStrokeColor(c); });
    body->addWidget(m_strokeSwatches);
    body->addWidget(makeSlider(QStringLiteral("Width"), Slider::strokeWidth, m_strokeBody));
    layout->addWidget(m_strokeBody);
    return box;
}

// Built like the stroke section, with five sliders in the body. The opacity also affects the
// preview, which refresh() paints with it.
QWidget* TextPropertiesPanel::buildShadow()
{
    QVBoxLayout* layout;
    QWidget* box = section(this, &layout);
    layout->addWidget(panel::sectionHeader(QStringLiteral("Shadow"), box));
    auto* row = new QHBoxLayout;
    m_shadowSwitch = new panel::ToggleSwitch(box);
    connect(m_shadowSwitch, &panel::ToggleSwitch::clicked, this,
            [this](bool on) { m_controller.setShadowEnabled(on); });
    row->addWidget(m_shadowSwitch);
    row->addWidget(new QLabel(QStringLiteral("Enable"), box), 1);
    m_shadowPreview = colorPreview(box);
    m_shadowPreview->setToolTip(QStringLiteral("Next colour"));
    connect(m_shadowPreview, &QToolButton::clicked, this, [this] { m_controller.cycleShadowColor(); });
    row->addWidget(m_shadowPreview);
    layout->addLayout(row);

    // Holds everything that makes sense only with the shadow on; the switch stays outside so that
    // it can be turned on again.
    m_shadowBody = new QWidget(box);
    auto* body = new QVBoxLayout(m_shadowBody);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(6);
    m_shadowSwatches = new panel::SwatchGrid(paletteList(), 22, m_shadowBody);
    connect(m_shadowSwatches, &panel::SwatchGrid::picked, this, [this](quint32 c) { m_controller.setShadowColor(c); });
    body->addWidget(m_shadowSwatches);
    body->addWidget(makeSlider(QStringLiteral("Opacity"), Slider::shadowOpacity, m_shadowBody));
    body->addWidget(makeSlider(QStringLiteral("Angle"), Slider::shadowAngle, m_shadowBody));
    body->addWidget(makeSlider(QStringLiteral("Distance"), Slider::shadowDistance, m_shadowBody));
    body->addWidget(makeSlider(QStringLiteral("Spread"), Slider::shadowSpread, m_shadowBody));
    body->addWidget(makeSlider(QStringLiteral("Size"), Slider::shadowSize, m_shadowBody));
    layout->addWidget(m_shadowBody);
    return box;
}

QToolButton* TextPropertiesPanel::styleToggle(char letter) const
{
    switch (letter) {
    case 'B':
        return m_bold;
    case 'I':
        return m_italic;
    case 'U':
        return m_underline;
    default:
        return nullptr;
    }
}

// Gives null for a property that makeSlider() was not called for.
panel::LabeledSlider* TextPropertiesPanel::slider(Slider which) const
{
    return m_sliders.value(int(which));
}

// An empty state means the range holds both values. It leaves the button unchecked, just like
// false, so the colour set below is what tells the two apart.
void TextPropertiesPanel::showStyleState(QToolButton* button, std::optional<bool> state)
{
    button->setChecked(state == std::optional<bool>(true));
    // A mixed range shows its letter grey.
    const bool mixed = !state.has_value();
    // Records the mixed state on the button, where it can be read without looking at the style
    // sheet.
    button->setProperty("mixed", mixed);
    button->setStyleSheet(mixed ? QStringLiteral("QToolButton { color: #888888; }") : QString());
}

void TextPropertiesPanel::refresh()
{
    const CanvasElement* e = m_controller.element();
    // Without an element the panel is only disabled, and the widgets keep showing their last
    // values.
    setEnabled(e != nullptr);
    if (!e)
        return;

    // While the text is fitted to its box the chip turns green, and the size field further down is
    // locked.
    const bool fit = e->fitToBox;
    m_autoText->setChecked(fit);
    m_autoText->setIcon(panel::makeIcon(Icon::fullscreen, fit ? QColor(0x81, 0xC7, 0x84) : QColor(0xAA, 0xAA, 0xAA)));
    m_autoText->setStyleSheet(
        fit ? QStringLiteral(
                  "QToolButton { color: #81C784; background: rgba(27, 94, 32, 77); border: 1px solid #4CAF50;"
                  " border-radius: 12px; padding: 3px 10px; }")
            : QStringLiteral("QToolButton { color: #AAAAAA; background: #242424; border: 1px solid #444444;"
                             " border-radius: 12px; padding: 3px 10px; }"));

    {
        // Silences the box's index signals while the element's family is shown.
        const QSignalBlocker block(m_family);
        // A family that is not in the list gives -1, which clears the selection and makes room for
        // the placeholder text.
        const int index = m_families.indexOf(e->fontFamily);
        m_family->setCurrentIndex(index);
        // A family outside the list is still shown by its name.
        m_family->setPlaceholderText(index < 0 ? e->fontFamily : QString());
    }

    // The clamp comes before the rounding so that a huge size still fits an int: 71.6 shows as 72
    // and 1e9 as 1000000. NaN and infinity show as 0.
    m_size->setValue(std::isfinite(e->fontSize) ? int(std::lround(std::clamp(e->fontSize, -1e6, 1e6))) : 0);
    static_cast<QGraphicsOpacityEffect*>(m_sizeBox->graphicsEffect())->setOpacity(fit ? 0.35 : 1.0);
    // The effect only changes the look, so the mouse is blocked separately and the field itself is
    // disabled as well.
    m_sizeBox->setAttribute(Qt::WA_TransparentForMouseEvents, fit);
    m_size->setEnabled(!fit);

    // These states come from the controller and not from the element, as they can also be mixed.
    showStyleState(m_bold, m_controller.boldState());
    showStyleState(m_italic, m_controller.italicState());
    showStyleState(m_underline, m_controller.underlineState());

    // Sets every button, so the previous alignment is released, and a click on the active one,
    // which has just unchecked it, is put right. An unknown alignment leaves all of them
    // unchecked.
    for (auto it = m_align.begin(); it != m_align.end(); ++it)
        it.value()->setChecked(e->textAlign == it.key());

    paintPreview(m_colorPreview, e->textColor);
    m_textSwatches->setCurrent(e->textColor);

    m_strokeSwitch->setChecked(e->strokeEnabled);
    m_strokePreview->setVisible(e->strokeEnabled);
    m_strokeBody->setVisible(e->strokeEnabled);
    // Done even while the stroke is hidden, so the colours are up to date when it is shown again.
    paintPreview(m_strokePreview, e->strokeColor);
    m_strokeSwatches->setCurrent(e->strokeColor);

    m_shadowSwitch->setChecked(e->shadowEnabled);
    m_shadowPreview->setVisible(e->shadowEnabled);
    m_shadowBody->setVisible(e->shadowEnabled);
    // Paints the colour as faint as the shadow itself; the stroke's preview has no such factor.
    paintPreview(m_shadowPreview, e->shadowColor, e->shadowOpacity);
    m_shadowSwatches->setCurrent(e->shadowColor);

    // Goes by the map, so a slider added through makeSlider() is refreshed without a change here.
    // Setting a value emits nothing, which leaves the element's exact number untouched by the
    // rounding of the track.
    for (auto it = m_sliders.begin(); it != m_sliders.end(); ++it)
        it.value()->setValue(TextPropertiesController::valueOf(*e, Slider(it.key())));
}

} // namespace orbek
