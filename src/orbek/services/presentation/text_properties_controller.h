#pragma once

#include "orbek/models/canvas_element.h"

#include <QSizeF>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <optional>

namespace orbek {

class ArtboardCanvas;

// What the "Property" tab of the artboard's right panel shows for the selection.
enum class PropertiesBody
{
    canvas, // nothing or several elements selected
    text,
    image,
    media, // video or audio
};

// A character range of the element in in-place editing; start < end.
struct LiveSelection
{
    bool hasRange = false;
    qint64 start = 0;
    qint64 end = 0;

    bool operator==(const LiveSelection&) const = default;
};

namespace text_properties {

constexpr quint32 kAccent = 0xFFAB47BC;

// The families the text panel offers first, in this order; the loaded custom families follow.
const QStringList& builtInFamilies();
QStringList fontFamilies(const QStringList& loadedFamilies);

// Text, stroke and shadow colours share one palette of 22.
const std::array<quint32, 22>& elementPalette();
// The stroke and shadow colour previews step through these six.
const std::array<quint32, 6>& quickColorCycle();
// The colour after current in the cycle; a colour outside it gives the first (black).
quint32 nextCycleColor(quint32 current);

// Value texts of the sliders: "76%" for 0.756, "135°" for 134.6, "4.5" for 4.54.
QString opacityText(double opacity);
QString angleText(double degrees);
QString oneDecimalText(double value);

// The one selected element (of any type), or nullptr when none or several are selected.
CanvasElement* singleSelectedElement(const ArtboardCanvas& canvas);
PropertiesBody bodyFor(const ArtboardCanvas& canvas);

// A range counts only while the element is open for in-place editing and its field has a non-empty
// selection; a caret alone, or a selected element that is not being edited, gives none.
LiveSelection liveSelection(const ArtboardCanvas& canvas, const CanvasElement& element);

// Measures text laid out as Auto Text sizes its box: the element's style at fontSize, aligned by
// textAlign, wrapped at wrapWidth, at most 100 lines. Gives the width of the longest line and the
// height of all lines.
using TextBlockMeasurer =
    std::function<QSizeF(const CanvasElement& element, const QString& text, double fontSize, double wrapWidth)>;
// The artboard's own text layout (needs a QGuiApplication).
TextBlockMeasurer artboardTextMeasurer();

// Auto Text turned off: a box around the text ("Text" when empty) centred on the artboard, the size
// reduced in steps of 4 from fontSize while the text is taller than the artboard allows.
void fitBoxAroundText(CanvasElement& element, const TextBlockMeasurer& measure);

} // namespace text_properties

// The text properties panel's actions on the selected text element of a canvas. Every action
// records one undo step before it changes anything, and ends as a completed edit of the canvas
// (the canvas goes into its slide and the auto-save starts), so a change never waits on a later
// edit to reach the document. B, I, U and the text colour act on the selected characters while
// the element is edited in place with a range selected, else on the whole element.
//
// Sliders: beginSliderGesture() records the one undo step of a drag; a value that arrives outside
// a gesture (keyboard steps) records its own.
class TextPropertiesController
{
public:
    enum class Slider
    {
        strokeWidth,    // 0.5 .. 20
        shadowOpacity,  // 0 .. 1
        shadowAngle,    // 0 .. 360
        shadowDistance, // 0 .. 50
        shadowSpread,   // 0 .. 30
        shadowSize,     // 0 .. 50
    };
    struct SliderRange
    {
        double minimum;
        double maximum;
    };
    static SliderRange rangeOf(Slider slider);
    static double valueOf(const CanvasElement& element, Slider slider);
    static QString valueText(Slider slider, double value);

    explicit TextPropertiesController(
        ArtboardCanvas& canvas, text_properties::TextBlockMeasurer measure = text_properties::artboardTextMeasurer());

    // The single selected element when it is a text element, else nullptr.
    CanvasElement* element() const;
    LiveSelection selection() const;

    // What the B, I and U toggles show: the range's common value (nothing when mixed), else the
    // element's own flag.
    std::optional<bool> boldState() const;
    std::optional<bool> italicState() const;
    std::optional<bool> underlineState() const;

    // Pressing a toggle sends the negation of what it shows: a mixed range becomes all bold.
    void toggleBold();
    void toggleItalic();
    void toggleUnderline();
    void setTextColor(quint32 argb);

    void toggleAutoText();
    // An empty family (nothing chosen) changes nothing.
    void setFontFamily(const QString& family);
    void setFontSize(int size);
    void setTextAlign(const QString& align);

    void setStrokeEnabled(bool enabled);
    void setStrokeColor(quint32 argb);
    void cycleStrokeColor();
    void setShadowEnabled(bool enabled);
    void setShadowColor(quint32 argb);
    void cycleShadowColor();

    void beginSliderGesture();
    void setSliderValue(Slider slider, double value);
    void endSliderGesture();
    bool inSliderGesture() const { return m_inGesture; }

private:
    enum class Flag
    {
        bold,
        italic,
        underline,
    };
    std::optional<bool> flagState(Flag flag) const;
    void toggleFlag(Flag flag);
    // Records the undo step, applies change to the element and completes the edit; without a text
    // element nothing is recorded or changed.
    void edit(const std::function<void(CanvasElement&)>& change);
    void finishEdit();

    ArtboardCanvas& m_canvas;
    text_properties::TextBlockMeasurer m_measure;
    bool m_inGesture = false;
    bool m_gestureRecorded = false;
};

} // namespace orbek
