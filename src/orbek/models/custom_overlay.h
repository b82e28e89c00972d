#pragma once

#include "common/json_read.h"
#include "orbek/models/obs_theme.h"

#include <QList>
#include <QString>

#include <optional>

namespace orbek {

// One element of a custom overlay: free text, the overlay's countdown, a count-up timer or a picture.
// A type other than these four is kept as it is.
struct CustomOverlayElement
{
    QString id;
    QString type = QStringLiteral("text"); // "text", "countdown", "timer", "image"
    double px = 60;
    double py = 200;
    double sw = 500;
    double sh = 200;
    QString text;
    quint32 color = 0xFFFFFFFF;
    double fontSize = 48;
    QString fontFamily = QStringLiteral("Segoe UI");
    bool bold = true;
    QString textAlign = QStringLiteral("center");     // "left", "center", "right"
    QString verticalAlign = QStringLiteral("center"); // "top", "center", "bottom"
    QString background = QStringLiteral("linear-gradient(135deg, rgba(128,0,128,0.8), rgba(75,0,130,0.7))");
    double opacity = 1;
    double borderRadius = 10;
    double paddingH = 20;
    double paddingV = 14;
    quint32 shadowColor = 0x99000000;
    double shadowOffsetX = 2;
    double shadowOffsetY = 2;
    double shadowBlur = 4;
    quint32 strokeColor = 0xFF000000;
    double strokeWidth = 0;
    QString imagePath;                          // absolute path of the picture of an "image" element; empty for none
    QString imageFit = QStringLiteral("cover"); // "cover", "contain", "fill"
    double imageOpacity = 1;

    // All 27 keys in field order; colours as JSON integers.
    Json toJson() const;
    // Every key optional (null counts as missing; a missing id gives "el_" + milliseconds); reals take
    // any number, colours integers only, bold a boolean; any other kind throws JsonTypeError.
    static CustomOverlayElement fromJson(const Json& map);

    bool operator==(const CustomOverlayElement&) const = default;
};

// A free-form overlay with its own page: elements on the 1920 x 1080 canvas, an optional countdown and
// an OBS scene to switch to when the countdown runs out.
struct CustomOverlay
{
    QString id;
    QString name = QStringLiteral("Custom Overlay");
    qint64 countdownSeconds = 300;        // 0 or less: no countdown
    QString autoTriggerScene;             // empty: no switch at zero
    std::optional<QString> themeId;       // "custom_overlay_" + id once saved from the editor
    QList<CustomOverlayElement> elements; // drawing order
    QString titleText;
    QString bodyText;

    // Keys "id", "name", "countdownSeconds", "autoTriggerScene", "themeId" (null when unset),
    // "elements", "titleText", "bodyText".
    Json toJson() const;
    // Every key optional (null counts as missing; a missing id gives "custom_" + milliseconds);
    // countdownSeconds must be an integer; a value of another kind throws and nothing is built.
    static CustomOverlay fromJson(const Json& map);

    // A deep copy with every id kept.
    CustomOverlay copy() const;

    bool operator==(const CustomOverlay&) const = default;
};

// What the theme editor hands back for a custom overlay: the theme edited with it, and the overlay.
struct CustomOverlayEditResult
{
    ObsTheme theme;
    CustomOverlay overlay;
};

} // namespace orbek
