#pragma once

#include "common/json_read.h"
#include "orbek/models/map_reader.h"
#include "orbek/models/rich_span.h"

#include <nlohmann/json.hpp>

#include <QPointF>
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace orbek {

// One shadow of a text style. Offsets in artboard units, y downwards.
struct TextShadow
{
    quint32 color = 0xFF000000; // ARGB
    QPointF offset;
    double blurRadius = 0;

    bool operator==(const TextShadow& o) const
    {
        return color == o.color && offset.x() == o.offset.x() && offset.y() == o.offset.y() &&
               blurRadius == o.blurRadius;
    }
};

// A text style as the editor and the renderers draw with it; no widget types, so it can be built
// and compared without a screen.
struct TextStyle
{
    quint32 color = 0xFFFFFFFF; // ARGB
    double fontSize = 72;
    int fontWeight = 700; // 700 bold, 400 regular
    bool italic = false;
    double lineHeight = 1.4; // factor of the font size
    bool underline = false;
    QString fontFamily;
    std::optional<std::vector<TextShadow>> shadows;

    bool operator==(const TextStyle&) const = default;
};

// The part of an image that is shown, as fractions (0..1) of its width and height. Kept as the four
// stored edges (not a QRectF) so that a read and a write give back exactly the stored numbers.
struct CropRect
{
    double left = 0;
    double top = 0;
    double right = 1;
    double bottom = 1;

    bool operator==(const CropRect&) const = default;
};

// What a reader of element maps takes for a key the map leaves out. The editor's are those of a new
// text box; the outputs' keep the look the projector has always given such a map (a large centred
// line), so a slide written by another program shows as it did.
struct ElementDefaults
{
    QString id;
    QSizeF size;
    double fontSize = 72;
    std::optional<QString> fontFamily; // nothing: the user's default font at reading time
    QString textAlign;

    static ElementDefaults editor();
    static ElementDefaults outputs();
};

// One element of a slide on the 1920 x 1080 artboard: a text box, image, video or audio clip. The
// element map (toMap/fromMap) is the one form in which it is stored, copied, kept in the undo
// history and sent live.
//
// Reading element maps without losing an element:
// - fromMap is strict: a key holding a value of the wrong kind (text under "px", a real under
//   "textColor", a non-map entry in "richSpans", ...) throws JsonTypeError naming the key, and no
//   element is made. A map that is not an object throws JsonTypeError too.
// - tryFromMap never throws: it gives the element, or nothing plus the error text.
// - A caller that turns a slide's element maps into elements and later writes the slide back from
//   them (the canvas) must not drop a map that tryFromMap refuses: it keeps that map as it is,
//   together with its place in the slide's list, shows it nowhere, and writes the raw map back
//   unchanged at that place when it saves. So a slide never loses an element to one bad value.
// - readLenient is how every output reads a map: the same keys with the same rules, but a value of
//   the wrong kind (or a number that is not finite) reads as if the key were missing, so the outputs
//   still draw an element the editor refuses.
// - Keys the editor does not know (any key outside the element map table, "backgroundColor"
//   included) are kept in `extras`, in their stored order, and written back by toMap after the
//   known keys. "isCropping" is never read and never written.
class CanvasElement
{
public:
    CanvasElement(const QString& id, bool isAreaText, const QPointF& position, const QSizeF& size);

    QString id;
    QPointF position; // top-left corner, artboard units
    QSizeF size;
    QString content;
    QString type = QStringLiteral("text"); // "text", "image", "video" or "audio"
    bool isAreaText = false;
    bool isVisible = true;
    bool fitToBox = false;
    double fontSize = 72;
    quint32 textColor = 0xFFFFFFFF;
    QString fontFamily; // DefaultFont::family() at construction
    bool isBold = true;
    bool isItalic = false;
    bool isUnderline = false;
    QString textAlign = QStringLiteral("left"); // "left", "center" or "right"
    std::vector<RichSpan> richSpans;
    bool strokeEnabled = false;
    quint32 strokeColor = 0xFF000000;
    double strokeWidth = 2;
    bool shadowEnabled = false;
    quint32 shadowColor = 0xFF000000;
    double shadowOpacity = 0.75;
    double shadowAngle = 135;
    double shadowDistance = 4;
    double shadowSpread = 0;
    double shadowSize = 8;
    std::optional<QString> imagePath;
    double rotation = 0;
    bool flipHorizontal = false;
    bool flipVertical = false;
    std::optional<CropRect> cropRect;
    bool isCropping = false; // editor state only, never stored
    bool mediaLoop = false;
    double mediaVolume = 1;
    // Keys of the stored map that the editor does not know, in their stored order (an object).
    Json extras = Json::object();

    Json toMap() const;
    static CanvasElement fromMap(const Json& map);
    static std::optional<CanvasElement> tryFromMap(const Json& map, QString* error = nullptr);
    // Never throws; a map that is no object reads as all defaults.
    static CanvasElement readLenient(const Json& map, const ElementDefaults& defaults = ElementDefaults::outputs());

    // Keys the editor keeps in extras but the outputs draw, read leniently: the opacity theme pictures
    // carry (default 1) and the fill behind an area text box.
    double opacity() const;
    std::optional<quint32> backgroundColor() const;

    bool isVideo() const { return type == QLatin1String("video"); }
    bool isAudio() const { return type == QLatin1String("audio"); }
    bool isMedia() const { return isVideo() || isAudio(); }
    bool isImage() const { return type == QLatin1String("image"); }

    TextStyle computedStyle() const;
    // Nothing when the shadow is off; else one shadow, or two when shadowSpread > 0.
    std::optional<std::vector<TextShadow>> computedShadows() const;
    // (cos a, sin a) x shadowDistance with a = shadowAngle x 3.14159265 / 180; y grows downwards.
    QPointF shadowOffset() const;
    // The element's label in the layers list.
    QString displayName() const;

    // Every stored value, exactly (no fuzzy comparison of reals); isCropping is not compared.
    bool operator==(const CanvasElement& other) const;

private:
    static CanvasElement read(const Json& map, MapReader::Mode mode, const ElementDefaults& defaults);
};

} // namespace orbek
