#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>

namespace orbek {

// One overlay image of an artboard theme, in artboard units of the 1920 x 1080 canvas.
// No value is clamped or validated here.
struct ArtboardThemeElement
{
    QString id;
    QString imagePath; // absolute path while a document is open, "images/..." inside a container
    double px = 0.0;
    double py = 0.0;
    double sw = 400.0;
    double sh = 400.0;
    double opacity = 1.0;
    double rotation = 0.0; // degrees about the image's centre

    // Keys this program does not know, kept in their order and written back after the known ones,
    // so a theme from another version survives being opened and saved here.
    Json extras = Json::object();

    bool operator==(const ArtboardThemeElement&) const = default;

    // {"id", "imagePath", "px", "py", "sw", "sh", "opacity", "rotation"} in this order, all present.
    Json toJson() const;
    // Missing or null keys take the defaults above; a missing id becomes a fresh "elem_<ms>" id.
    // Throws JsonTypeError when value is no object or a key holds the wrong JSON type.
    static ArtboardThemeElement fromJson(const Json& value);

    // The element map that carries this image to the live outputs. Carries the opacity too, so the
    // outputs show the image as the artboard does.
    Json toLiveElementMap() const;
};

// The ordered overlay images drawn behind every slide of a document. The first element is drawn
// first (lowest). Stored as {"elements": [...]}.
struct ArtboardTheme
{
    QList<ArtboardThemeElement> elements;
    // Unknown keys beside "elements", kept for the same reason as in the elements.
    Json extras = Json::object();

    bool isNotEmpty() const { return !elements.isEmpty(); }

    bool operator==(const ArtboardTheme&) const = default;

    Json toJson() const;
    // A missing or null "elements" gives an empty theme. Any value of the wrong kind fails the whole
    // read (JsonTypeError): the caller does not load such a document, so nothing is lost.
    static ArtboardTheme fromJson(const Json& value);

    // One element map per image, in theme order, for the live outputs.
    Json liveElementMaps() const;
    // The theme's maps followed by the slide's own element maps: the outputs draw the theme first.
    // slideElementMaps must be a JSON list (or null for none).
    Json liveElementMapsBefore(const Json& slideElementMaps) const;
};

} // namespace orbek
