/*
 * Turns a canvas element to and from its JSON map and derives from its fields what a renderer or a
 * layers list needs. The strict and lenient readers meet in one private read, steered by the
 * MapReader mode and the defaults handed to it. Keys outside the known list travel through extras
 * and come back out in toMap. The style, shadow and label methods compute their results afresh and
 * cache nothing. A new stored field has to be entered in the key list, toMap, read and the
 * equality together.
 */
#include "orbek/models/canvas_element.h"

#include "orbek/models/default_font.h"

#include <QChar>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace orbek {

namespace {

// Every key of the element map the editor reads or writes, plus "isCropping", which it drops.
// Anything else is kept in `extras`.
constexpr std::string_view knownKeys[] = {
    "id",
    "px",
    "py",
    "sw",
    "sh",
    "content",
    "type",
    "isAreaText",
    "isVisible",
    "fitToBox",
    "fontSize",
    "textColor",
    "fontFamily",
    "isBold",
    "isItalic",
    "isUnderline",
    "textAlign",
    "richSpans",
    "strokeEnabled",
    "strokeColor",
    "strokeW",
    "shadowEnabled",
    "shadowColor",
    "shadowOpacity",
    "shadowAngle",
    "shadowDistance",
    "shadowSpread",
    "shadowSize",
    "imagePath",
    "rotation",
    "flipH",
    "flipV",
    "cropL",
    "cropT",
    "cropR",
    "cropB",
    "mediaLoop",
    "mediaVolume",
    "isCropping",
};

// Decides on both sides what belongs to extras. If a field's key were missing from the list, read
// would also put it in extras and toMap would then overwrite the edited field with the old stored
// value.
bool isKnownKey(std::string_view key)
{
    return std::find(std::begin(knownKeys), std::end(knownKeys), key) != std::end(knownKeys);
}

// The first n UTF-16 units of text, one fewer when the cut would split a surrogate pair (an emoji),
// so the label never carries half a character.
QString leftWhole(const QString& text, qsizetype n)
{
    // Both bounds are tested before at() is called. With n = 18 and an emoji in units 17 and 18
    // (counted from 0), the cut moves to 17 and the emoji is left out whole.
    if (n > 0 && n < text.size() && text.at(n - 1).isHighSurrogate() && text.at(n).isLowSurrogate())
        --n;
    return text.left(n);
}

// The file name of a stored path without its last extension. Documents made on Windows store
// backslashes, so both separators end a folder.
QString baseNameWithoutExtension(const QString& path)
{
    // A path with neither separator gives -1, so the mid call below takes it whole. A stored name
    // "intro.final.mp4" ends up as "intro.final".
    const qsizetype slash = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot > 0) // a leading dot starts the name, it is no extension
        name.truncate(dot);
    return name;
}

} // namespace

// The font is looked up once here, so a later change of the user's default leaves this element
// alone.
CanvasElement::CanvasElement(const QString& id, bool isAreaText, const QPointF& position, const QSizeF& size)
    : id(id), position(position), size(size), isAreaText(isAreaText), fontFamily(DefaultFont::family())
{
}

// The basic keys are written even at their default values. The optional groups further down are
// left out when off or empty, and read then falls back to its own defaults.
Json CanvasElement::toMap() const
{
    Json map = Json::object();
    map["id"] = json::toStd(id);
    map["px"] = position.x();
    map["py"] = position.y();
    map["sw"] = size.width();
    map["sh"] = size.height();
    map["content"] = json::toStd(content);
    map["type"] = json::toStd(type);
    map["isAreaText"] = isAreaText;
    map["isVisible"] = isVisible;
    map["fitToBox"] = fitToBox;
    map["fontSize"] = fontSize;
    map["textColor"] = textColor;
    map["fontFamily"] = json::toStd(fontFamily);
    map["isBold"] = isBold;
    map["isItalic"] = isItalic;
    map["isUnderline"] = isUnderline;
    map["textAlign"] = json::toStd(textAlign);
    if (!richSpans.empty()) {
        Json spans = Json::array();
        for (const RichSpan& span : richSpans)
            spans.push_back(span.toMap());
        map["richSpans"] = std::move(spans);
    }
    // A stroke that is off writes none of its keys, so its colour and width read back as opaque
    // black and 2. The shadow group below works the same way.
    if (strokeEnabled) {
        map["strokeEnabled"] = true;
        map["strokeColor"] = strokeColor;
        map["strokeW"] = strokeWidth;
    }
    if (shadowEnabled) {
        map["shadowEnabled"] = true;
        map["shadowColor"] = shadowColor;
        map["shadowOpacity"] = shadowOpacity;
        map["shadowAngle"] = shadowAngle;
        map["shadowDistance"] = shadowDistance;
        map["shadowSpread"] = shadowSpread;
        map["shadowSize"] = shadowSize;
    }
    if (imagePath)
        map["imagePath"] = json::toStd(*imagePath);
    if (rotation != 0)
        map["rotation"] = rotation;
    if (flipHorizontal)
        map["flipH"] = true;
    if (flipVertical)
        map["flipV"] = true;
    // The four edges go out together because read takes cropL as the sign that a crop exists. A
    // crop of 0, 0, 1, 1 is still written and so stays distinct from no crop.
    if (cropRect) {
        map["cropL"] = cropRect->left;
        map["cropT"] = cropRect->top;
        map["cropR"] = cropRect->right;
        map["cropB"] = cropRect->bottom;
    }
    // On other types these two values are read but not written back.
    if (isMedia()) {
        map["mediaLoop"] = mediaLoop;
        map["mediaVolume"] = mediaVolume;
    }
    // extras is a public field and may have been given a value that is no object, for which
    // it.key() would throw.
    if (extras.is_object()) {
        for (auto it = extras.begin(); it != extras.end(); ++it) {
            if (!isKnownKey(it.key())) // a known key always comes from its field
                map[it.key()] = it.value();
        }
    }
    return map;
}

ElementDefaults ElementDefaults::editor()
{
    return ElementDefaults{QStringLiteral("elem_unknown"), QSizeF(200, 40), 72, std::nullopt, QStringLiteral("left")};
}

// Naming a font here keeps the outputs independent of the user's default when a map names none.
ElementDefaults ElementDefaults::outputs()
{
    return ElementDefaults{QString(), QSizeF(1600, 700), 128, QStringLiteral("Segoe UI"), QStringLiteral("center")};
}

CanvasElement CanvasElement::fromMap(const Json& map)
{
    // read itself accepts any JSON value, so the strict path has to turn away a non-object before
    // handing it over.
    json::expectObject(map, "element");
    return read(map, MapReader::Mode::Strict, ElementDefaults::editor());
}

CanvasElement CanvasElement::readLenient(const Json& map, const ElementDefaults& defaults)
{
    return read(map, MapReader::Mode::Lenient, defaults);
}

CanvasElement CanvasElement::read(const Json& map, MapReader::Mode mode, const ElementDefaults& defaults)
{
    const MapReader r(map, mode);
    // The constructor first sets the user's default font; the fontFamily branches below replace it
    // in either case.
    CanvasElement e(r.text("id", defaults.id), r.flag("isAreaText", false),
                    QPointF(r.number("px", 0), r.number("py", 0)),
                    QSizeF(r.number("sw", defaults.size.width()), r.number("sh", defaults.size.height())));
    e.content = r.text("content");
    e.type = r.text("type", QStringLiteral("text"));
    e.isVisible = r.flag("isVisible", true);
    e.fitToBox = r.flag("fitToBox", false);
    e.fontSize = r.number("fontSize", defaults.fontSize);
    e.textColor = r.color("textColor", 0xFFFFFFFF);
    // Taken at reading time: the user's default may have changed since the element was made.
    if (auto family = r.optionalText("fontFamily"))
        e.fontFamily = *family;
    else
        e.fontFamily = defaults.fontFamily.value_or(DefaultFont::family());
    // A map without this key reads as bold, in line with the field's own default.
    e.isBold = r.flag("isBold", true);
    e.isItalic = r.flag("isItalic", false);
    e.isUnderline = r.flag("isUnderline", false);
    e.textAlign = r.text("textAlign", defaults.textAlign);

    // A richSpans value that is not a list is ignored. Inside a list every entry must be a map; the
    // outputs skip one that is not.
    if (const auto it = map.find("richSpans"); it != map.end() && it->is_array()) {
        std::size_t index = 0;
        for (const Json& entry : *it) {
            // The index serves the strict error text alone, so this branch leaves it untouched. In
            // strict mode each entry passes the increment, and a bad third one is reported as
            // richSpans[2].
            if (r.lenient()) {
                if (entry.is_object())
                    e.richSpans.push_back(RichSpan::fromMapLenient(entry));
                continue;
            }
            json::expectObject(entry, "richSpans[" + std::to_string(index++) + "]");
            e.richSpans.push_back(RichSpan::fromMap(entry));
        }
    }

    e.strokeEnabled = r.flag("strokeEnabled", false);
    e.strokeColor = r.color("strokeColor", 0xFF000000);
    e.strokeWidth = r.number("strokeW", 2);
    e.shadowEnabled = r.flag("shadowEnabled", false);
    e.shadowColor = r.color("shadowColor", 0xFF000000);
    e.shadowOpacity = r.number("shadowOpacity", 0.75);
    e.shadowAngle = r.number("shadowAngle", 135);
    e.shadowDistance = r.number("shadowDistance", 4);
    e.shadowSpread = r.number("shadowSpread", 0);
    e.shadowSize = r.number("shadowSize", 8);
    e.imagePath = r.optionalText("imagePath");
    e.rotation = r.number("rotation", 0);
    e.flipHorizontal = r.flag("flipH", false);
    e.flipVertical = r.flag("flipV", false);
    // The crop exists when cropL is present, even as null; without cropL the other three mean nothing.
    if (map.contains("cropL"))
        e.cropRect = CropRect{r.number("cropL", 0), r.number("cropT", 0), r.number("cropR", 1), r.number("cropB", 1)};
    e.mediaLoop = r.flag("mediaLoop", false);
    e.mediaVolume = r.number("mediaVolume", 1);

    // A lenient read can arrive here with a value that is no object. The lookups above tolerate
    // that, but it.key() would throw.
    if (map.is_object()) {
        for (auto it = map.begin(); it != map.end(); ++it) {
            // "isCropping" counts as known although nothing above reads it, which is how it gets
            // dropped.
            if (!isKnownKey(it.key()))
                e.extras[it.key()] = it.value();
        }
    }
    return e;
}

std::optional<CanvasElement> CanvasElement::tryFromMap(const Json& map, QString* error)
{
    // On success *error is left as it was, so callers must judge by the returned value and not by
    // the text.
    try {
        return fromMap(map);
    } catch (const std::exception& ex) {
        if (error)
            *error = QString::fromUtf8(ex.what());
        return std::nullopt;
    }
}

double CanvasElement::opacity() const
{
    // "opacity" is not in the known list, so read leaves it in extras. toMap therefore writes it
    // back unchanged.
    return MapReader(extras, MapReader::Mode::Lenient).number("opacity", 1);
}

std::optional<quint32> CanvasElement::backgroundColor() const
{
    // An empty result means there is no fill to draw, which a default colour could not express.
    return MapReader(extras, MapReader::Mode::Lenient).optionalColor("backgroundColor");
}

// The style is a separate value, so a later edit of the element needs a new call. Stroke and
// alignment have no place in TextStyle and must be taken from the element itself.
TextStyle CanvasElement::computedStyle() const
{
    TextStyle style;
    style.color = textColor;
    style.fontSize = fontSize;
    style.fontWeight = isBold ? 700 : 400;
    style.italic = isItalic;
    style.lineHeight = 1.4;
    style.underline = isUnderline;
    style.fontFamily = fontFamily;
    style.shadows = computedShadows();
    return style;
}

QPointF CanvasElement::shadowOffset() const
{
    // This value of pi, not a longer one: stored documents were laid out with it.
    const double a = shadowAngle * 3.14159265 / 180;
    // The default angle of 135 degrees and distance of 4 give about (-2.83, 2.83), which is left
    // and down.
    return QPointF(std::cos(a) * shadowDistance, std::sin(a) * shadowDistance);
}

std::optional<std::vector<TextShadow>> CanvasElement::computedShadows() const
{
    if (!shadowEnabled)
        return std::nullopt;
    // Opacity outside 0..1 (hand-edited files) is held to the range rather than wrapping the alpha.
    const double opacity = shadowOpacity >= 0 ? std::min(shadowOpacity, 1.0) : 0.0;
    // An opacity of 0.75 gives 191.25, rounded to 191 (0xBF). The >= 0 test above also sends NaN
    // to 0, which keeps the rounding defined.
    const quint32 alpha = quint32(std::lround(opacity * 255));
    // The alpha inside shadowColor is masked out, so shadowOpacity alone sets the transparency:
    // 0x80FF0000 at 0.75 becomes 0xBFFF0000.
    const quint32 color = (alpha << 24) | (shadowColor & 0x00FFFFFFu);
    const QPointF offset = shadowOffset();
    // Size 8 and spread 3 give a first blur of 11 and a second shadow of radius 3 at the same
    // offset, which makes the core denser. With spread 0 the second would add a hard copy, so it
    // is left out.
    std::vector<TextShadow> shadows{TextShadow{color, offset, shadowSize + shadowSpread}};
    if (shadowSpread > 0)
        shadows.push_back(TextShadow{color, offset, shadowSpread});
    return shadows;
}

QString CanvasElement::displayName() const
{
    // Pictures and clips are labelled by file name, or by a fixed word when they have no path. Any
    // other type, even an unrecognised one, is labelled by its content.
    if (isImage() || isMedia()) {
        if (imagePath && !imagePath->isEmpty()) {
            const QString name = baseNameWithoutExtension(*imagePath);
            // A name of exactly 18 units is shown whole. A longer one gets a single ellipsis
            // character, which makes 19 units at most.
            if (name.size() > 18)
                return leftWhole(name, 18) + QChar(0x2026);
            return name;
        }
        if (isImage())
            return QStringLiteral("Image");
        return isVideo() ? QStringLiteral("Video") : QStringLiteral("Audio");
    }
    if (content.isEmpty())
        return QStringLiteral("Text");
    // Text may run to 20 units, and a cut one to 23 with its three dots.
    if (content.size() <= 20)
        return content;
    return leftWhole(content, 20) + QStringLiteral("...");
}

bool CanvasElement::operator==(const CanvasElement& o) const
{
    // Coordinates are compared one by one because QPointF and QSizeF use a fuzzy ==, which could
    // hide a tiny move. A field left out here would let two differing elements pass as equal.
    return id == o.id && position.x() == o.position.x() && position.y() == o.position.y() &&
           size.width() == o.size.width() && size.height() == o.size.height() && content == o.content &&
           type == o.type && isAreaText == o.isAreaText && isVisible == o.isVisible && fitToBox == o.fitToBox &&
           fontSize == o.fontSize && textColor == o.textColor && fontFamily == o.fontFamily && isBold == o.isBold &&
           isItalic == o.isItalic && isUnderline == o.isUnderline && textAlign == o.textAlign &&
           richSpans == o.richSpans && strokeEnabled == o.strokeEnabled && strokeColor == o.strokeColor &&
           strokeWidth == o.strokeWidth && shadowEnabled == o.shadowEnabled && shadowColor == o.shadowColor &&
           shadowOpacity == o.shadowOpacity && shadowAngle == o.shadowAngle && shadowDistance == o.shadowDistance &&
           shadowSpread == o.shadowSpread && shadowSize == o.shadowSize && imagePath == o.imagePath &&
           rotation == o.rotation && flipHorizontal == o.flipHorizontal && flipVertical == o.flipVertical &&
           cropRect == o.cropRect && mediaLoop == o.mediaLoop && mediaVolume == o.mediaVolume && extras == o.extras;
}

} // namespace orbek
