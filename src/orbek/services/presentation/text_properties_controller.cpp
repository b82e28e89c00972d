/*
 * Carries out the text panel's actions on the one selected text element of a canvas and works out
 * what the panel shows. The free functions hold the stateless parts: fonts, colours, value texts,
 * the selected range and the Auto Text box. Changes other than slider values run through edit(),
 * which saves an undo snapshot, applies the change and completes the edit. Slider values take
 * their own path through setSliderValue(), because a drag between beginSliderGesture() and
 * endSliderGesture() shares one snapshot; the two gesture flags carry that from call to call.
 */
#include "orbek/services/presentation/text_properties_controller.h"

#include "orbek/render/artboard_text.h"
#include "orbek/services/presentation/artboard_canvas.h"
#include "orbek/services/presentation/font_size_input.h"
#include "orbek/utils/rich_text_spans.h"

#include <QTextLayout>
#include <QTextLine>

#include <algorithm>
#include <cmath>

namespace orbek {

namespace text_properties {

namespace {

constexpr double kArtboardWidth = 1920;
constexpr double kArtboardHeight = 1080;
// Auto Text off: the text wraps at 80 % of the artboard and its box may take 85 % of its height.
constexpr double kAutoTextWrapWidth = 1512;
constexpr double kAutoTextMaxBoxHeight = 918;
// Added once to each dimension: text 1512 wide gives a box of 1536, 80 % of 1920, and text up to
// 894 high just fits into 918.
constexpr double kAutoTextPadding = 24;
constexpr double kAutoTextStep = 4;
constexpr double kAutoTextMinimum = 16;
// Beyond this many steps of 4 the fitting size is found by halving instead of stepping: a stored
// size far above anything the panel sets must not cost thousands of layouts.
constexpr double kMaxLinearSteps = 100;

} // namespace

const QStringList& builtInFamilies()
{
    static const QStringList families = {
        QStringLiteral("Segoe UI"),     QStringLiteral("Arial"),       QStringLiteral("Times New Roman"),
        QStringLiteral("Georgia"),      QStringLiteral("Courier New"), QStringLiteral("Verdana"),
        QStringLiteral("Trebuchet MS"), QStringLiteral("Impact"),      QStringLiteral("Tahoma"),
        QStringLiteral("Calibri"),      QStringLiteral("Cambria"),     QStringLiteral("Consolas"),
    };
    return families;
}

QStringList fontFamilies(const QStringList& loadedFamilies)
{
    return builtInFamilies() + loadedFamilies;
}

const std::array<quint32, 22>& elementPalette()
{
    static constexpr std::array<quint32, 22> palette = {
        0xFF000000, 0xFF222222, 0xFF555555, 0xFF888888, 0xFFAAAAAA, 0xFFFFFFFF, 0xFFE53935, 0xFFD81B60,
        0xFF8E24AA, 0xFF5E35B1, 0xFF3949AB, 0xFF1E88E5, 0xFF039BE5, 0xFF00ACC1, 0xFF00897B, 0xFF43A047,
        0xFF7CB342, 0xFFC0CA33, 0xFFFDD835, 0xFFFFB300, 0xFFFB8C00, 0xFFF4511E,
    };
    return palette;
}

const std::array<quint32, 6>& quickColorCycle()
{
    static constexpr std::array<quint32, 6> cycle = {0xFF000000, 0xFFFFFFFF, 0xFFE53935,
                                                     0xFF1E88E5, 0xFFFDD835, 0xFF43A047};
    return cycle;
}

// The whole ARGB value must match, alpha included. A colour outside the cycle gets index -1, so
// (-1 + 1) % 6 is 0, the first entry; the last one, index 5, wraps to 0 as well.
quint32 nextCycleColor(quint32 current)
{
    const auto& cycle = quickColorCycle();
    const auto it = std::find(cycle.begin(), cycle.end(), current);
    const int index = it == cycle.end() ? -1 : int(it - cycle.begin());
    return cycle[std::size_t((index + 1) % int(cycle.size()))];
}

QString opacityText(double opacity)
{
    return QString::number(std::lround(opacity * 100)) + QLatin1Char('%');
}

QString angleText(double degrees)
{
    return QString::number(std::lround(degrees)) + QChar(0x00B0);
}

QString oneDecimalText(double value)
{
    return QString::number(value, 'f', 1);
}

CanvasElement* singleSelectedElement(const ArtboardCanvas& canvas)
{
    const QStringList& ids = canvas.selectedElementIds();
    if (ids.size() != 1)
        return nullptr;
    return canvas.element(ids.first());
}

// Text is the fallback for whatever is neither image nor media.
// TextPropertiesController::element() makes the same distinction, so the two must stay in step.
PropertiesBody bodyFor(const ArtboardCanvas& canvas)
{
    const CanvasElement* element = singleSelectedElement(canvas);
    if (!element)
        return PropertiesBody::canvas;
    if (element->isImage())
        return PropertiesBody::image;
    if (element->isMedia())
        return PropertiesBody::media;
    return PropertiesBody::text;
}

LiveSelection liveSelection(const ArtboardCanvas& canvas, const CanvasElement& element)
{
    if (canvas.editingElementId() != element.id)
        return {};
    const RichTextEditingController* controller = canvas.textController(element.id);
    if (!controller)
        return {};
    // The two ends are accepted in either order: 9 and 4 give the range 4 to 9.
    const qint64 a = controller->selectionStart();
    const qint64 b = controller->selectionEnd();
    if (a < 0 || b < 0 || a == b)
        return {};
    return {true, std::min(a, b), std::max(a, b)};
}

// The font is built from the fontSize argument, not from element.fontSize, so a trial size can be
// measured before the element is changed.
TextBlockMeasurer artboardTextMeasurer()
{
    return [](const CanvasElement& element, const QString& text, double fontSize, double wrapWidth) {
        const QFont font =
            artboard::artboardFont(element.fontFamily, fontSize, element.isBold, element.isItalic, element.isUnderline);
        const artboard::TextBlock block =
            artboard::layOut(text, font, element.computedStyle().lineHeight, wrapWidth,
                             artboard::alignmentOf(element.textAlign), {}, artboard::kMaxFitLines);
        double width = 0;
        if (block.layout) {
            for (int i = 0; i < block.layout->lineCount(); ++i)
                width = std::max(width, block.layout->lineAt(i).naturalTextWidth());
        }
        return QSizeF(std::min(width, wrapWidth), block.height);
    };
}

// Tries sizes from fontSize downwards until the text fits or the size is 16 or less. A start of 16
// or below is kept without a trial, and text still too tall at the last size is accepted, so the
// box can end up higher than 918.
void fitBoxAroundText(CanvasElement& element, const TextBlockMeasurer& measure)
{
    const QString text = element.content.isEmpty() ? QStringLiteral("Text") : element.content;
    const auto tooTall = [&](double size) {
        return measure(element, text, size, kAutoTextWrapWidth).height() + kAutoTextPadding > kAutoTextMaxBoxHeight;
    };
    // Steps of 4 would never bring an infinite size down, so a size that is not finite starts at
    // font_size::kMaximum.
    double size = std::isfinite(element.fontSize) ? element.fontSize : double(font_size::kMaximum);
    // (416 - 16) / 4 is exactly 100, so sizes up to 416 are stepped and larger ones are halved.
    if ((size - kAutoTextMinimum) / kAutoTextStep <= kMaxLinearSteps) {
        // The last step may pass the minimum: text too tall at 18 ends at 14.
        while (size > kAutoTextMinimum && tooTall(size))
            size -= kAutoTextStep;
    } else {
        // The first k for which size - 4k fits or is at most 16; heights grow with the size.
        const double start = size;
        // The answer stays between lo and hi; hi starts at the first k that brings the size to 16
        // or less, which is accepted without a layout. From 1000, hi is 984 / 4 = 246 and the
        // first candidate is 1000 - 4 * 123 = 508; if that is too tall, lo becomes 124. About 8
        // layouts do the work of up to 246.
        double lo = 0;
        double hi = std::ceil((start - kAutoTextMinimum) / kAutoTextStep);
        while (lo < hi) {
            const double mid = std::floor((lo + hi) / 2);
            const double candidate = start - kAutoTextStep * mid;
            if (candidate <= kAutoTextMinimum || !tooTall(candidate))
                hi = mid;
            else
                lo = mid + 1;
        }
        size = start - kAutoTextStep * lo;
    }
    // The search looks only at heights, so the chosen size is measured once more for its width.
    // Text of 600 by 300 gives a box of 624 by 324 at (648, 378).
    const QSizeF text_size = measure(element, text, size, kAutoTextWrapWidth);
    const double width = text_size.width() + kAutoTextPadding;
    const double height = text_size.height() + kAutoTextPadding;
    element.isAreaText = true;
    element.fontSize = size;
    element.size = QSizeF(width, height);
    element.position = QPointF((kArtboardWidth - width) / 2, (kArtboardHeight - height) / 2);
}

} // namespace text_properties

using namespace text_properties;

// setSliderValue() clamps to these limits. A new slider needs a case here, in valueOf() and in the
// assignment switch of setSliderValue(), and the last two must name the same field.
TextPropertiesController::SliderRange TextPropertiesController::rangeOf(Slider slider)
{
    switch (slider) {
    case Slider::strokeWidth:
        return {0.5, 20};
    case Slider::shadowOpacity:
        return {0, 1};
    case Slider::shadowAngle:
        return {0, 360};
    case Slider::shadowDistance:
        return {0, 50};
    case Slider::shadowSpread:
        return {0, 30};
    case Slider::shadowSize:
        return {0, 50};
    }
    return {0, 1};
}

double TextPropertiesController::valueOf(const CanvasElement& element, Slider slider)
{
    switch (slider) {
    case Slider::strokeWidth:
        return element.strokeWidth;
    case Slider::shadowOpacity:
        return element.shadowOpacity;
    case Slider::shadowAngle:
        return element.shadowAngle;
    case Slider::shadowDistance:
        return element.shadowDistance;
    case Slider::shadowSpread:
        return element.shadowSpread;
    case Slider::shadowSize:
        return element.shadowSize;
    }
    return 0;
}

QString TextPropertiesController::valueText(Slider slider, double value)
{
    switch (slider) {
    case Slider::shadowOpacity:
        return opacityText(value);
    case Slider::shadowAngle:
        return angleText(value);
    default:
        return oneDecimalText(value);
    }
}

// The canvas is held by reference and must outlive the controller. An empty measure would throw
// std::bad_function_call once Auto Text is turned off.
TextPropertiesController::TextPropertiesController(ArtboardCanvas& canvas, TextBlockMeasurer measure)
    : m_canvas(canvas), m_measure(std::move(measure))
{
}

CanvasElement* TextPropertiesController::element() const
{
    CanvasElement* e = singleSelectedElement(m_canvas);
    return e && !e->isImage() && !e->isMedia() ? e : nullptr;
}

LiveSelection TextPropertiesController::selection() const
{
    const CanvasElement* e = element();
    return e ? liveSelection(m_canvas, *e) : LiveSelection{};
}

// The snapshot must come before change, or undo would return to the altered element. The old value
// is not compared, so setting the same colour again still records a step.
void TextPropertiesController::edit(const std::function<void(CanvasElement&)>& change)
{
    CanvasElement* e = element();
    if (!e)
        return;
    m_canvas.saveSnapshot();
    change(*e);
    finishEdit();
}

// setSliderValue() calls this for each value that changes something, so a drag completes many
// edits although it has a single undo step.
void TextPropertiesController::finishEdit()
{
    m_canvas.notifyChanged();
    m_canvas.completeEdit();
}

// The element's own flag answers only when no range is selected. A mixed range returns nothing and
// does not fall back to that flag.
std::optional<bool> TextPropertiesController::flagState(Flag flag) const
{
    const CanvasElement* e = element();
    if (!e)
        return std::nullopt;
    const LiveSelection range = liveSelection(m_canvas, *e);
    if (range.hasRange) {
        switch (flag) {
        case Flag::bold:
            return richtext::isRangeBold(*e, range.start, range.end);
        case Flag::italic:
            return richtext::isRangeItalic(*e, range.start, range.end);
        case Flag::underline:
            return richtext::isRangeUnderline(*e, range.start, range.end);
        }
    }
    switch (flag) {
    case Flag::bold:
        return e->isBold;
    case Flag::italic:
        return e->isItalic;
    case Flag::underline:
        return e->isUnderline;
    }
    return std::nullopt;
}

std::optional<bool> TextPropertiesController::boldState() const
{
    return flagState(Flag::bold);
}

std::optional<bool> TextPropertiesController::italicState() const
{
    return flagState(Flag::italic);
}

std::optional<bool> TextPropertiesController::underlineState() const
{
    return flagState(Flag::underline);
}

// The new value is fixed once, then written to the range or to the element, whichever flagState()
// read. Without an element value comes out true, but edit() returns before using it.
void TextPropertiesController::toggleFlag(Flag flag)
{
    // Read before the snapshot: the toggle shows pressed only for a definite true.
    const bool value = !(flagState(flag) == std::optional<bool>(true));
    edit([&](CanvasElement& e) {
        const LiveSelection range = liveSelection(m_canvas, e);
        if (range.hasRange) {
            richtext::SpanFormat format;
            (flag == Flag::bold ? format.bold : flag == Flag::italic ? format.italic : format.underline) = value;
            richtext::applyFormatToRange(e, range.start, range.end, format);
        } else {
            (flag == Flag::bold ? e.isBold : flag == Flag::italic ? e.isItalic : e.isUnderline) = value;
        }
    });
}

void TextPropertiesController::toggleBold()
{
    toggleFlag(Flag::bold);
}

void TextPropertiesController::toggleItalic()
{
    toggleFlag(Flag::italic);
}

void TextPropertiesController::toggleUnderline()
{
    toggleFlag(Flag::underline);
}

// Follows the range rule of the toggles; font, size and alignment go to the whole element even
// while characters are selected.
void TextPropertiesController::setTextColor(quint32 argb)
{
    edit([&](CanvasElement& e) {
        const LiveSelection range = liveSelection(m_canvas, e);
        if (range.hasRange) {
            richtext::SpanFormat format;
            format.color = argb;
            richtext::applyFormatToRange(e, range.start, range.end, format);
        } else {
            e.textColor = argb;
        }
    });
}

// Neither direction restores an earlier box. Turning it on spreads the box over the artboard and
// leaves fontSize alone; turning it off builds a new centred box and may lower fontSize, so on and
// off again need not give back the old layout.
void TextPropertiesController::toggleAutoText()
{
    edit([&](CanvasElement& e) {
        e.fitToBox = !e.fitToBox;
        if (e.fitToBox) {
            e.isAreaText = true;
            e.position = QPointF(0, 0);
            e.size = QSizeF(kArtboardWidth, kArtboardHeight);
        } else {
            fitBoxAroundText(e, m_measure);
        }
    });
}

void TextPropertiesController::setFontFamily(const QString& family)
{
    if (family.isEmpty())
        return;
    edit([&](CanvasElement& e) { e.fontFamily = family; });
}

void TextPropertiesController::setFontSize(int size)
{
    edit([&](CanvasElement& e) { e.fontSize = font_size::clampSize(size); });
}

void TextPropertiesController::setTextAlign(const QString& align)
{
    edit([&](CanvasElement& e) { e.textAlign = align; });
}

void TextPropertiesController::setStrokeEnabled(bool enabled)
{
    edit([&](CanvasElement& e) { e.strokeEnabled = enabled; });
}

void TextPropertiesController::setStrokeColor(quint32 argb)
{
    edit([&](CanvasElement& e) { e.strokeColor = argb; });
}

void TextPropertiesController::cycleStrokeColor()
{
    edit([&](CanvasElement& e) { e.strokeColor = nextCycleColor(e.strokeColor); });
}

void TextPropertiesController::setShadowEnabled(bool enabled)
{
    edit([&](CanvasElement& e) { e.shadowEnabled = enabled; });
}

void TextPropertiesController::setShadowColor(quint32 argb)
{
    edit([&](CanvasElement& e) { e.shadowColor = argb; });
}

void TextPropertiesController::cycleShadowColor()
{
    edit([&](CanvasElement& e) { e.shadowColor = nextCycleColor(e.shadowColor); });
}

// Records nothing yet, so pressing a slider without moving it leaves no undo step.
void TextPropertiesController::beginSliderGesture()
{
    m_inGesture = true;
    m_gestureRecorded = false;
}

void TextPropertiesController::setSliderValue(Slider slider, double value)
{
    CanvasElement* e = element();
    // std::clamp passes NaN through and NaN never equals the stored value, so it has to stop here;
    // infinities are clamped to a limit.
    if (!e || std::isnan(value))
        return;
    const SliderRange range = rangeOf(slider);
    value = std::clamp(value, range.minimum, range.maximum);
    // Compared after clamping and before the snapshot: with strokeWidth at 20, a drag on to 25
    // becomes 20 and ends here without an undo step.
    if (valueOf(*e, slider) == value)
        return;
    // One undo step per drag, taken at its first change; a keyboard step is a step of its own.
    if (!m_inGesture || !m_gestureRecorded) {
        m_canvas.saveSnapshot();
        // In a gesture this becomes true and later values skip the snapshot; outside one it stays
        // false, so the next keyboard step saves again.
        m_gestureRecorded = m_inGesture;
    }
    switch (slider) {
    case Slider::strokeWidth:
        e->strokeWidth = value;
        break;
    case Slider::shadowOpacity:
        e->shadowOpacity = value;
        break;
    case Slider::shadowAngle:
        e->shadowAngle = value;
        break;
    case Slider::shadowDistance:
        e->shadowDistance = value;
        break;
    case Slider::shadowSpread:
        e->shadowSpread = value;
        break;
    case Slider::shadowSize:
        e->shadowSize = value;
        break;
    }
    finishEdit();
}

// Must follow beginSliderGesture(): while m_inGesture stays set, later keyboard steps would join
// the undo step of the drag.
void TextPropertiesController::endSliderGesture()
{
    m_inGesture = false;
    m_gestureRecorded = false;
}

} // namespace orbek
