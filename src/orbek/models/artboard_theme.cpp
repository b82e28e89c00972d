/*
 * Reads and writes artboard themes as JSON and builds the element maps that carry their images to
 * the outputs. A theme delegates each image to its element type, both when reading and when
 * writing. Keys outside the known lists are gathered in extras on reading and appended on writing.
 * The live maps are a separate one-way form that leaves the extras out.
 */
#include "orbek/models/artboard_theme.h"

#include "common/unique_id.h"

#include <array>
#include <string_view>

namespace orbek {

namespace {

constexpr std::array<std::string_view, 8> kElementKeys = {"id", "imagePath", "px",      "py",
                                                          "sw", "sh",        "opacity", "rotation"};

bool isKnown(const std::string& key, const auto& known)
{
    for (const auto& k : known) {
        if (k == key)
            return true;
    }
    return false;
}

// Copies keys in the order the object yields them. A key missing from the known list counts as
// unknown, so a newly added field must be listed too.
Json unknownKeys(const Json& object, const auto& known)
{
    Json extra = Json::object();
    for (const auto& [key, value] : object.items()) {
        if (!isKnown(key, known))
            extra[key] = value;
    }
    return extra;
}

} // namespace

Json ArtboardThemeElement::toJson() const
{
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["imagePath"] = json::toStd(imagePath);
    out["px"] = px;
    out["py"] = py;
    out["sw"] = sw;
    out["sh"] = sh;
    out["opacity"] = opacity;
    out["rotation"] = rotation;
    // Appended last, so the known keys keep their fixed places at the front.
    json::appendUnknownKeys(out, extras);
    return out;
}

ArtboardThemeElement ArtboardThemeElement::fromJson(const Json& value)
{
    json::expectObject(value, "artboard theme element");
    ArtboardThemeElement e;
    const auto id = json::readOptionalString(value, "id");
    e.id = id ? *id : UniqueId::make("elem_");
    e.imagePath = json::readString(value, "imagePath");
    e.px = json::readDouble(value, "px", 0.0);
    e.py = json::readDouble(value, "py", 0.0);
    e.sw = json::readDouble(value, "sw", 400.0);
    e.sh = json::readDouble(value, "sh", 400.0);
    e.opacity = json::readDouble(value, "opacity", 1.0);
    e.rotation = json::readDouble(value, "rotation", 0.0);
    e.extras = unknownKeys(value, kElementKeys);
    return e;
}

Json ArtboardThemeElement::toLiveElementMap() const
{
    Json out = Json::object();
    // The prefix marks the map as a theme image: "elem_5" goes out as "artboard_theme_elem_5".
    out["id"] = "artboard_theme_" + json::toStd(id);
    out["px"] = px;
    out["py"] = py;
    out["sw"] = sw;
    out["sh"] = sh;
    out["content"] = "";
    out["type"] = "image";
    out["isAreaText"] = false;
    out["isVisible"] = true;
    out["imagePath"] = json::toStd(imagePath);
    out["rotation"] = rotation;
    out["opacity"] = opacity;
    return out;
}

Json ArtboardTheme::toJson() const
{
    Json list = Json::array();
    for (const auto& e : elements)
        list.push_back(e.toJson());
    Json out = Json::object();
    out["elements"] = std::move(list);
    json::appendUnknownKeys(out, extras);
    return out;
}

ArtboardTheme ArtboardTheme::fromJson(const Json& value)
{
    json::expectObject(value, "artboardTheme");
    ArtboardTheme theme;
    if (const Json* list = json::findArray(value, "elements")) {
        // Counting by index lets the error name the entry, so a non-object in third place is
        // reported as elements[2]. The throw abandons the theme built so far.
        for (std::size_t i = 0; i < list->size(); ++i) {
            const Json& entry = (*list)[i];
            json::expectObject(entry, "elements[" + std::to_string(i) + "]");
            theme.elements.append(ArtboardThemeElement::fromJson(entry));
        }
    }
    static constexpr std::array<std::string_view, 1> kThemeKeys = {"elements"};
    theme.extras = unknownKeys(value, kThemeKeys);
    return theme;
}

Json ArtboardTheme::liveElementMaps() const
{
    Json out = Json::array();
    for (const auto& e : elements)
        out.push_back(e.toLiveElementMap());
    return out;
}

Json ArtboardTheme::liveElementMapsBefore(const Json& slideElementMaps) const
{
    if (!slideElementMaps.is_null() && !slideElementMaps.is_array())
        throw JsonTypeError("slide element maps", "a list", slideElementMaps);
    // Two theme images and three slide maps give five entries, with the theme at 0 and 1. A null
    // slide list passes the check above and adds nothing.
    Json out = liveElementMaps();
    if (slideElementMaps.is_array()) {
        for (const auto& map : slideElementMaps)
            out.push_back(map);
    }
    return out;
}

} // namespace orbek
