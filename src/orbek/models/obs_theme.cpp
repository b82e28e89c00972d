/*
 * Defines overlay themes, their built-in set and their JSON form. A theme is one flat map: each of
 * its two text boxes writes its fields under its own prefix, and images and element order are
 * nested arrays. Reading starts from a theme with default boxes and overrides what the map holds,
 * so older or partial maps still load. ensureElementOrder is a separate step that neither fromJson
 * nor defaults calls; run it after images change or a theme is loaded if the order must match the
 * images.
 */
#include "orbek/models/obs_theme.h"

#include "common/json_parse.h"
#include "common/unique_id.h"
#include "orbek/models/default_font.h"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace orbek {

namespace {

// Joins a box prefix and a field suffix: "title" and "Px" give "titlePx".
std::string key(const char* prefix, const char* suffix)
{
    return std::string(prefix) + suffix;
}

const char* const kTitleBackground = "linear-gradient(90deg, rgba(160,32,240,0.95), rgba(100,0,180,0.85))";
const char* const kBodyBackground = "linear-gradient(135deg, rgba(128,0,128,0.75), rgba(75,0,130,0.65))";

} // namespace

// --- ObsImageElement ---

ObsImageElement ObsImageElement::make(const QString& imagePath)
{
    ObsImageElement element;
    element.id = UniqueId::make(QStringLiteral("img_"));
    element.imagePath = imagePath;
    return element;
}

Json ObsImageElement::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["imagePath"] = json::toStd(imagePath);
    out["px"] = px;
    out["py"] = py;
    out["sw"] = sw;
    out["sh"] = sh;
    out["opacity"] = opacity;
    out["borderRadius"] = borderRadius;
    out["fit"] = json::toStd(fit);
    return out;
}

ObsImageElement ObsImageElement::fromJson(const Json& map)
{
    json::expectObject(map, "image element");
    ObsImageElement e;
    const std::optional<QString> id = json::readOptionalString(map, "id");
    // A fresh id is made when none is stored, so reading such a map twice gives two different ids.
    // An id that is present but empty is kept as it is.
    e.id = id ? *id : UniqueId::make(QStringLiteral("img_"));
    e.imagePath = json::readString(map, "imagePath");
    // Passing the field's current value as the fallback keeps the defaults in one place, the
    // struct's initializers. The same pattern is used for the fields below.
    e.px = json::readDouble(map, "px", e.px);
    e.py = json::readDouble(map, "py", e.py);
    e.sw = json::readDouble(map, "sw", e.sw);
    e.sh = json::readDouble(map, "sh", e.sh);
    e.opacity = json::readDouble(map, "opacity", e.opacity);
    e.borderRadius = json::readDouble(map, "borderRadius", e.borderRadius);
    e.fit = json::readString(map, "fit", e.fit);
    return e;
}

// --- ObsBoxStyle ---

ObsBoxStyle ObsBoxStyle::titleDefaults(const QString& fontFamily)
{
    // Fields not assigned here, such as the shadow and stroke ones, keep the struct's
    // initializers. The vertical numbers belong together with bodyDefaults: this box ends at 780 +
    // 50 = 830 and the body starts at 838, a gap of 8.
    ObsBoxStyle s;
    s.px = 58;
    s.py = 780;
    s.sw = 500;
    s.sh = 50;
    s.background = QString::fromLatin1(kTitleBackground);
    s.opacity = 1.0;
    s.color = 0xFFFFD600;
    s.fontSize = 28;
    s.fontFamily = fontFamily;
    s.borderRadius = 6;
    s.paddingH = 18;
    s.paddingV = 7;
    return s;
}

ObsBoxStyle ObsBoxStyle::bodyDefaults(const QString& fontFamily)
{
    ObsBoxStyle s;
    s.px = 58;
    // Ends at 838 + 180 = 1018. Moving or growing the title box means shifting this value too if
    // the gap is to stay.
    s.py = 838;
    s.sw = 1400;
    s.sh = 180;
    s.background = QString::fromLatin1(kBodyBackground);
    s.opacity = 0.85;
    s.color = 0xFFFFFFFF;
    s.fontSize = 36;
    s.fontFamily = fontFamily;
    s.borderRadius = 10;
    s.paddingH = 28;
    s.paddingV = 18;
    return s;
}

// Both boxes write into the same object, so the prefix is what keeps their keys from overwriting
// each other. The suffixes must match those in read() exactly; one changed on a single side would
// be ignored on loading and its field would fall back to the default.
void ObsBoxStyle::appendTo(Json& m, const char* p) const
{
    m[key(p, "Px")] = px;
    m[key(p, "Py")] = py;
    m[key(p, "Sw")] = sw;
    m[key(p, "Sh")] = sh;
    m[key(p, "Background")] = json::toStd(background);
    m[key(p, "BgImage")] = json::toStd(bgImage);
    m[key(p, "Opacity")] = opacity;
    m[key(p, "Color")] = color;
    m[key(p, "FontSize")] = fontSize;
    m[key(p, "FontFamily")] = json::toStd(fontFamily);
    m[key(p, "Bold")] = bold;
    m[key(p, "BorderRadius")] = borderRadius;
    m[key(p, "PaddingH")] = paddingH;
    m[key(p, "PaddingV")] = paddingV;
    m[key(p, "TextAlign")] = json::toStd(textAlign);
    m[key(p, "VerticalAlign")] = json::toStd(verticalAlign);
    m[key(p, "ShadowColor")] = shadowColor;
    m[key(p, "ShadowOffsetX")] = shadowOffsetX;
    m[key(p, "ShadowOffsetY")] = shadowOffsetY;
    m[key(p, "ShadowBlur")] = shadowBlur;
    m[key(p, "StrokeColor")] = strokeColor;
    m[key(p, "StrokeWidth")] = strokeWidth;
    m[key(p, "FillTextBgEnabled")] = fillTextBgEnabled;
    m[key(p, "FillTextBgMode")] = json::toStd(fillTextBgMode);
    m[key(p, "FillTextBgColor")] = fillTextBgColor;
    m[key(p, "FillTextBgOpacity")] = fillTextBgOpacity;
    m[key(p, "FillTextBgPaddingH")] = fillTextBgPaddingH;
    m[key(p, "FillTextBgPaddingV")] = fillTextBgPaddingV;
    m[key(p, "FillTextBgBorderRadius")] = fillTextBgBorderRadius;
}

// The parameter s arrives by value holding the defaults and is returned with the stored values
// laid over them. With prefix "body", the body defaults and a map holding just "bodyPx": 100, the
// result has px 100 and still py 838. A value of the wrong type throws, so no half-read style is
// returned.
ObsBoxStyle ObsBoxStyle::read(const Json& m, const char* p, ObsBoxStyle s)
{
    // The string from key() is a temporary that lives until the end of the full expression, so
    // c_str() has to be used inside the call. Storing the pointer first would leave it dangling.
    auto real = [&](const char* suffix, double& field) { field = json::readDouble(m, key(p, suffix).c_str(), field); };
    auto text = [&](const char* suffix, QString& field) { field = json::readString(m, key(p, suffix).c_str(), field); };
    auto colour = [&](const char* suffix, quint32& field) {
        field = json::readColor(m, key(p, suffix).c_str(), field);
    };
    auto flag = [&](const char* suffix, bool& field) { field = json::readBool(m, key(p, suffix).c_str(), field); };
    real("Px", s.px);
    real("Py", s.py);
    real("Sw", s.sw);
    real("Sh", s.sh);
    text("Background", s.background);
    text("BgImage", s.bgImage);
    real("Opacity", s.opacity);
    colour("Color", s.color);
    // The one integer field of the box, so it is read directly instead of through a helper; real()
    // takes a double reference and would not bind to it.
    s.fontSize = json::readInt(m, key(p, "FontSize").c_str(), s.fontSize);
    text("FontFamily", s.fontFamily);
    flag("Bold", s.bold);
    real("BorderRadius", s.borderRadius);
    real("PaddingH", s.paddingH);
    real("PaddingV", s.paddingV);
    text("TextAlign", s.textAlign);
    text("VerticalAlign", s.verticalAlign);
    colour("ShadowColor", s.shadowColor);
    real("ShadowOffsetX", s.shadowOffsetX);
    real("ShadowOffsetY", s.shadowOffsetY);
    real("ShadowBlur", s.shadowBlur);
    colour("StrokeColor", s.strokeColor);
    real("StrokeWidth", s.strokeWidth);
    flag("FillTextBgEnabled", s.fillTextBgEnabled);
    text("FillTextBgMode", s.fillTextBgMode);
    colour("FillTextBgColor", s.fillTextBgColor);
    real("FillTextBgOpacity", s.fillTextBgOpacity);
    real("FillTextBgPaddingH", s.fillTextBgPaddingH);
    real("FillTextBgPaddingV", s.fillTextBgPaddingV);
    real("FillTextBgBorderRadius", s.fillTextBgBorderRadius);
    return s;
}

// --- ObsTheme ---

ObsTheme::ObsTheme(const QString& id_, const QString& name_)
    : id(id_), name(name_), title(ObsBoxStyle::titleDefaults(DefaultFont::family())),
      body(ObsBoxStyle::bodyDefaults(DefaultFont::family()))
{
}

Json ObsTheme::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["name"] = json::toStd(name);
    // Written into the theme's own map rather than a nested object; fromJson depends on this when
    // it hands the whole map to ObsBoxStyle::read.
    title.appendTo(out, "title");
    body.appendTo(out, "body");
    out["textShadow"] = json::toStd(textShadow);
    out["animationType"] = json::toStd(animationType);
    out["animationDurationMs"] = animationDurationMs;
    Json images = Json::array();
    for (const ObsImageElement& e : imageElements)
        images.push_back(e.toJson());
    out["imageElements"] = std::move(images);
    Json order = Json::array();
    for (const QString& entry : elementOrder)
        order.push_back(json::toStd(entry));
    out["elementOrder"] = std::move(order);
    return out;
}

ObsTheme ObsTheme::fromJson(const Json& map)
{
    json::expectObject(map, "overlay theme");
    const std::optional<QString> id = json::readOptionalString(map, "id");
    // The constructor fills both boxes with their defaults and the current default font family,
    // and the two reads below use those as fallbacks. A theme stored without a font family
    // therefore follows the default font at load time.
    ObsTheme t(id ? *id : UniqueId::make(QStringLiteral("obs_theme_")), json::readString(map, "name", "Untitled"));
    t.title = ObsBoxStyle::read(map, "title", t.title);
    t.body = ObsBoxStyle::read(map, "body", t.body);
    t.textShadow = json::readString(map, "textShadow", t.textShadow);
    t.animationType = json::readString(map, "animationType", t.animationType);
    t.animationDurationMs = json::readInt(map, "animationDurationMs", t.animationDurationMs);
    // An image that cannot be read throws out of the whole theme; it is not skipped.
    if (const Json* images = json::findArray(map, "imageElements")) {
        for (const Json& item : *images)
            t.imageElements.append(ObsImageElement::fromJson(item));
    }
    if (const Json* order = json::findArray(map, "elementOrder")) {
        // Collected aside and then assigned, so a stored list replaces the initial order instead
        // of extending it. An empty array gives an empty order, while no array leaves the initial
        // one.
        QStringList entries;
        for (const Json& item : *order) {
            if (!item.is_string())
                throw JsonTypeError("elementOrder", "a list of texts", item);
            entries.append(json::toQString(item.get<std::string>()));
        }
        t.elementOrder = entries;
    }
    return t;
}

// Goes through JSON, so the copy keeps the same id and a caller wanting a separate theme must
// assign a new one. A field missing from toJson or fromJson would silently fall back to its
// default in each copy. Images keep their ids as well, which keeps elementOrder valid.
ObsTheme ObsTheme::copy() const
{
    return fromJson(toJson());
}

// All or nothing: text that is not JSON, a value that is not an array or one unreadable theme
// throws, and the themes decoded before it are lost with the local list. Callers that want to keep
// the good entries have to decode them one by one.
QList<ObsTheme> ObsTheme::decodeList(const QString& text)
{
    std::string error;
    const Json list = json::parseOrDiscarded(text.toUtf8(), &error);
    if (list.is_discarded())
        throw std::runtime_error("overlay theme list is not JSON: " + error);
    if (!list.is_array())
        throw std::runtime_error("overlay theme list is not a JSON array");
    QList<ObsTheme> themes;
    for (const Json& item : list)
        themes.append(fromJson(item));
    return themes;
}

QString ObsTheme::encodeList(const QList<ObsTheme>& themes)
{
    Json list = Json::array();
    for (const ObsTheme& theme : themes)
        list.push_back(theme.toJson());
    // An indent of -1 gives compact text on one line, and non-ASCII characters are written as they
    // are. The replace handler puts U+FFFD where a string holds invalid UTF-8; the default handler
    // would throw and the list could not be saved.
    return QString::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

// Each theme starts from the constructor's box defaults and sets what differs, so a change in
// titleDefaults or bodyDefaults also shifts the built-in themes wherever they do not override it.
// The ids are fixed strings, unlike the generated ones, so a stored reference to a built-in theme
// still matches in a later run.
QList<ObsTheme> ObsTheme::defaults()
{
    QList<ObsTheme> out;

    // Both boxes keep their default position, size and gradient; just the font sizes and the
    // shadow are set.
    ObsTheme purple(QStringLiteral("builtin_purple_glass"), QStringLiteral("Purple Glass"));
    purple.title.fontSize = 26;
    purple.body.fontSize = 34;
    purple.textShadow = QStringLiteral("2px 2px 10px rgba(0,0,0,0.7)");
    out.append(purple);

    ObsTheme minimal(QStringLiteral("builtin_clean_minimal"), QStringLiteral("Clean Minimal"));
    minimal.title.px = 77;
    // Title and body move together: 790 + 44 = 834, and the body at 842 keeps the gap of 8 that
    // the defaults have. The body ends at 842 + 170 = 1012.
    minimal.title.py = 790;
    minimal.title.sh = 44;
    minimal.title.background = QStringLiteral("rgba(255,255,255,0.12)");
    minimal.title.color = 0xFF82B1FF;
    minimal.title.fontSize = 24;
    minimal.title.paddingH = 16;
    minimal.title.paddingV = 6;
    minimal.body.px = 77;
    minimal.body.py = 842;
    minimal.body.sw = 1380;
    minimal.body.sh = 170;
    minimal.body.background = QStringLiteral("linear-gradient(180deg, rgba(20,20,20,0.80), rgba(10,10,10,0.90))");
    minimal.body.opacity = 0.92;
    minimal.body.color = 0xFFEEEEEE;
    minimal.body.fontSize = 32;
    minimal.body.bold = false;
    minimal.body.borderRadius = 12;
    minimal.body.paddingH = 30;
    minimal.body.paddingV = 20;
    minimal.textShadow = QStringLiteral("1px 1px 4px rgba(0,0,0,0.5)");
    minimal.animationType = QStringLiteral("fade");
    minimal.animationDurationMs = 500;
    out.append(minimal);

    ObsTheme classic(QStringLiteral("builtin_classic"), QStringLiteral("Classic"));
    classic.title.px = 96;
    // Alpha 0 leaves no visible background, so the text relies on its shadow to stand out. The
    // vertical position is not set and stays at the default 780.
    classic.title.background = QStringLiteral("rgba(0,0,0,0)");
    classic.title.fontSize = 30;
    classic.title.fontFamily = QStringLiteral("Georgia");
    classic.title.borderRadius = 0;
    classic.title.paddingH = 0;
    classic.title.paddingV = 4;
    classic.body.px = 96;
    classic.body.sw = 1350;
    classic.body.background = QStringLiteral("rgba(0,0,0,0)");
    // Needed because the body default is 0.85; the title default is already 1.0 and needs no line
    // here.
    classic.body.opacity = 1.0;
    classic.body.fontSize = 38;
    classic.body.fontFamily = QStringLiteral("Georgia");
    classic.body.borderRadius = 0;
    classic.body.paddingH = 0;
    classic.body.paddingV = 12;
    classic.textShadow = QStringLiteral("3px 3px 10px rgba(0,0,0,0.9), 0 0 30px rgba(0,0,0,0.6)");
    classic.animationType = QStringLiteral("fade");
    classic.animationDurationMs = 300;
    out.append(classic);

    ObsTheme plain(QStringLiteral("builtin_none"), QStringLiteral("Plain Text"));
    plain.title.px = 0;
    plain.title.py = 0;
    plain.title.sw = 1920;
    // Zero height together with opacity 0 below hides the title box while the theme still has one,
    // so code that expects both boxes works unchanged.
    plain.title.sh = 0;
    plain.title.background = QStringLiteral("rgba(0,0,0,0)");
    plain.title.opacity = 0;
    plain.title.color = 0xFFFFFFFF;
    plain.title.fontSize = 24;
    plain.title.borderRadius = 0;
    plain.title.paddingH = 0;
    plain.title.paddingV = 0;
    plain.body.px = 0;
    // The body spans 200 to 200 + 680 = 880, which leaves equal margins of 200 above and below on
    // a canvas 1080 high. Its colour is not set and stays the default 0xFFFFFFFF.
    plain.body.py = 200;
    plain.body.sw = 1920;
    plain.body.sh = 680;
    plain.body.background = QStringLiteral("rgba(0,0,0,0)");
    plain.body.opacity = 1.0;
    plain.body.fontSize = 40;
    plain.body.borderRadius = 0;
    plain.body.paddingH = 20;
    plain.body.paddingV = 10;
    plain.textShadow = QStringLiteral("2px 2px 8px rgba(0,0,0,0.8), 0 0 20px rgba(0,0,0,0.5)");
    plain.animationType = QStringLiteral("none");
    plain.animationDurationMs = 0;
    out.append(plain);

    return out;
}

// Makes elementOrder name title, body and the present images, keeping the relative order of
// entries that were already valid. From ["img_1", "body"] with the single image "img_2": title
// goes in front, body is already there, img_2 is appended and img_1 is dropped, giving ["title",
// "body", "img_2"]. A second call changes nothing.
void ObsTheme::ensureElementOrder()
{
    const QString titleKey = QStringLiteral("title");
    const QString bodyKey = QStringLiteral("body");
    // Must come before the body step, which places body right after title and needs indexOf to
    // find it. From ["img_1", "title"], body goes to index 2.
    if (!elementOrder.contains(titleKey))
        elementOrder.insert(0, titleKey);
    if (!elementOrder.contains(bodyKey))
        elementOrder.insert(elementOrder.indexOf(titleKey) + 1, bodyKey);
    QStringList imageIds;
    // Gathers every image id, listed or not, because the removal below treats an entry missing
    // from imageIds as stale. New images go to the end, in the order of imageElements.
    for (const ObsImageElement& image : imageElements) {
        imageIds.append(image.id);
        if (!elementOrder.contains(image.id))
            elementOrder.append(image.id);
    }
    // Drops entries of images that no longer exist. Title and body are exempt by name, since they
    // are not in imageIds.
    elementOrder.removeIf(
        [&](const QString& entry) { return entry != titleKey && entry != bodyKey && !imageIds.contains(entry); });
}

} // namespace orbek
