/*
 * Converts overlays and their elements to JSON and back. Reading starts from a default-built
 * struct and hands a member's current value to the reader as its fallback, so the defaults stay in
 * the header's initializers. An overlay leaves each entry of its list to the element's own
 * conversion. Copying is a round trip through both directions, so a field has to be written and
 * read to survive it.
 */
#include "orbek/models/custom_overlay.h"

#include "common/unique_id.h"

#include <nlohmann/json.hpp>

namespace orbek {

// The key names here must match those in fromJson(). A field missing on either side comes back as
// its default after a load and after CustomOverlay::copy().
Json CustomOverlayElement::toJson() const
{
    Json o = Json::object();
    o["id"] = json::toStd(id);
    o["type"] = json::toStd(type);
    o["px"] = px;
    o["py"] = py;
    o["sw"] = sw;
    o["sh"] = sh;
    o["text"] = json::toStd(text);
    // Goes out as a plain number: the default 0xFFFFFFFF is written as 4294967295.
    o["color"] = color;
    o["fontSize"] = fontSize;
    o["fontFamily"] = json::toStd(fontFamily);
    o["bold"] = bold;
    o["textAlign"] = json::toStd(textAlign);
    o["verticalAlign"] = json::toStd(verticalAlign);
    o["background"] = json::toStd(background);
    o["opacity"] = opacity;
    o["borderRadius"] = borderRadius;
    o["paddingH"] = paddingH;
    o["paddingV"] = paddingV;
    o["shadowColor"] = shadowColor;
    o["shadowOffsetX"] = shadowOffsetX;
    o["shadowOffsetY"] = shadowOffsetY;
    o["shadowBlur"] = shadowBlur;
    o["strokeColor"] = strokeColor;
    o["strokeWidth"] = strokeWidth;
    o["imagePath"] = json::toStd(imagePath);
    o["imageFit"] = json::toStd(imageFit);
    o["imageOpacity"] = imageOpacity;
    return o;
}

CustomOverlayElement CustomOverlayElement::fromJson(const Json& m)
{
    json::expectObject(m, "custom overlay element");
    CustomOverlayElement e;
    const std::optional<QString> id = json::readOptionalString(m, "id");
    // The test is whether the optional holds a value, not whether the text is empty.
    e.id = id ? *id : UniqueId::make(QStringLiteral("el_"));
    // From here on e still holds the struct's defaults, so a map without "px" leaves 60 there. The
    // text is not checked against the known types, alignments or fits.
    e.type = json::readString(m, "type", e.type);
    e.px = json::readDouble(m, "px", e.px);
    e.py = json::readDouble(m, "py", e.py);
    e.sw = json::readDouble(m, "sw", e.sw);
    e.sh = json::readDouble(m, "sh", e.sh);
    e.text = json::readString(m, "text", e.text);
    e.color = json::readColor(m, "color", e.color);
    e.fontSize = json::readDouble(m, "fontSize", e.fontSize);
    e.fontFamily = json::readString(m, "fontFamily", e.fontFamily);
    e.bold = json::readBool(m, "bold", e.bold);
    e.textAlign = json::readString(m, "textAlign", e.textAlign);
    e.verticalAlign = json::readString(m, "verticalAlign", e.verticalAlign);
    e.background = json::readString(m, "background", e.background);
    e.opacity = json::readDouble(m, "opacity", e.opacity);
    e.borderRadius = json::readDouble(m, "borderRadius", e.borderRadius);
    e.paddingH = json::readDouble(m, "paddingH", e.paddingH);
    e.paddingV = json::readDouble(m, "paddingV", e.paddingV);
    e.shadowColor = json::readColor(m, "shadowColor", e.shadowColor);
    e.shadowOffsetX = json::readDouble(m, "shadowOffsetX", e.shadowOffsetX);
    e.shadowOffsetY = json::readDouble(m, "shadowOffsetY", e.shadowOffsetY);
    e.shadowBlur = json::readDouble(m, "shadowBlur", e.shadowBlur);
    e.strokeColor = json::readColor(m, "strokeColor", e.strokeColor);
    e.strokeWidth = json::readDouble(m, "strokeWidth", e.strokeWidth);
    e.imagePath = json::readString(m, "imagePath", e.imagePath);
    e.imageFit = json::readString(m, "imageFit", e.imageFit);
    e.imageOpacity = json::readDouble(m, "imageOpacity", e.imageOpacity);
    return e;
}

Json CustomOverlay::toJson() const
{
    Json o = Json::object();
    o["id"] = json::toStd(id);
    o["name"] = json::toStd(name);
    o["countdownSeconds"] = countdownSeconds;
    o["autoTriggerScene"] = json::toStd(autoTriggerScene);
    o["themeId"] = json::nullable(themeId);
    Json list = Json::array();
    // Appending in list order matters, because the order of the elements is their drawing order.
    for (const CustomOverlayElement& e : elements)
        list.push_back(e.toJson());
    o["elements"] = std::move(list);
    o["titleText"] = json::toStd(titleText);
    o["bodyText"] = json::toStd(bodyText);
    return o;
}

CustomOverlay CustomOverlay::copy() const
{
    // Since toJson() writes the ids, fromJson() finds them and makes no new ones, for the overlay
    // or for its elements.
    return fromJson(toJson());
}

CustomOverlay CustomOverlay::fromJson(const Json& m)
{
    json::expectObject(m, "custom overlay");
    CustomOverlay o;
    const std::optional<QString> id = json::readOptionalString(m, "id");
    o.id = id ? *id : UniqueId::make(QStringLiteral("custom_"));
    o.name = json::readString(m, "name", o.name);
    o.countdownSeconds = json::readInt(m, "countdownSeconds", o.countdownSeconds);
    o.autoTriggerScene = json::readString(m, "autoTriggerScene");
    o.themeId = json::readOptionalString(m, "themeId");
    // Without a list the overlay keeps its empty one. An element that throws ends the whole read,
    // and the half-filled local is discarded.
    if (const Json* list = json::findArray(m, "elements")) {
        for (const Json& item : *list)
            o.elements.append(CustomOverlayElement::fromJson(item));
    }
    o.titleText = json::readString(m, "titleText");
    o.bodyText = json::readString(m, "bodyText");
    return o;
}

} // namespace orbek
