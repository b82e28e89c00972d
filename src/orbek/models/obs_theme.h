#pragma once

#include "common/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace orbek {

// A picture lying on the overlay, referenced by the absolute path where the user keeps it.
struct ObsImageElement
{
    QString id; // also the picture's entry in ObsTheme::elementOrder
    QString imagePath;
    double px = 100;
    double py = 100;
    double sw = 300;
    double sh = 200;
    double opacity = 1.0;
    double borderRadius = 0;
    QString fit = QStringLiteral("contain"); // "contain", "cover" or "fill"

    // A picture with the defaults and a fresh "img_" id.
    static ObsImageElement make(const QString& imagePath = {});

    // The nine keys in field order.
    Json toJson() const;
    // Every key optional, null counts as missing; a value of another kind throws JsonTypeError.
    static ObsImageElement fromJson(const Json& map);

    bool operator==(const ObsImageElement&) const = default;
};

// The look of one box of the slide overlay (title or body). Keys in the map form are the box's name
// followed by the capitalised field name ("titlePx", "bodyFillTextBgMode").
struct ObsBoxStyle
{
    double px = 58;
    double py = 780;
    double sw = 500;
    double sh = 50;
    QString background;
    QString bgImage; // absolute path of a picture filling the box; empty for none
    double opacity = 1.0;
    quint32 color = 0xFFFFFFFF;
    qint64 fontSize = 28;
    QString fontFamily;
    bool bold = true;
    double borderRadius = 6;
    double paddingH = 18;
    double paddingV = 7;
    QString textAlign = QStringLiteral("left");
    QString verticalAlign = QStringLiteral("top");
    quint32 shadowColor = 0x99000000;
    double shadowOffsetX = 2;
    double shadowOffsetY = 2;
    double shadowBlur = 8;
    quint32 strokeColor = 0xFF000000;
    double strokeWidth = 0;
    bool fillTextBgEnabled = false;
    QString fillTextBgMode = QStringLiteral("lineFullWidth");
    quint32 fillTextBgColor = 0xFF000000;
    double fillTextBgOpacity = 0.6;
    double fillTextBgPaddingH = 8;
    double fillTextBgPaddingV = 4;
    double fillTextBgBorderRadius = 4;

    // The defaults of the title box and of the body box, with the given font family.
    static ObsBoxStyle titleDefaults(const QString& fontFamily);
    static ObsBoxStyle bodyDefaults(const QString& fontFamily);

    // Appends the 29 keys (prefix + suffix) in their fixed order.
    void appendTo(Json& map, const char* prefix) const;
    // Reads the keys with this prefix over the given defaults; throws JsonTypeError on a wrong kind.
    static ObsBoxStyle read(const Json& map, const char* prefix, ObsBoxStyle defaults);

    bool operator==(const ObsBoxStyle&) const = default;
};

// The complete style of the slide overlay page: the title and body boxes, the transition, the
// pictures and the stacking order. The map form (65 keys) is both the stored form (inside the
// preference "obs_themes") and the body of the overlay server's "theme" message.
class ObsTheme
{
public:
    QString id;
    QString name;
    ObsBoxStyle title;
    ObsBoxStyle body;
    QString textShadow = QStringLiteral("2px 2px 8px rgba(0,0,0,0.8)");
    QString animationType = QStringLiteral("slide"); // "slide", "fade" or "none"
    qint64 animationDurationMs = 400;
    QList<ObsImageElement> imageElements;
    // The layers from back to front: "title", "body" and picture ids.
    QStringList elementOrder{QStringLiteral("title"), QStringLiteral("body")};

    // Every other field at its default; both font families are the default font family of now.
    ObsTheme(const QString& id, const QString& name);
    // The same with an empty id and name (a placeholder for containers and editors).
    ObsTheme() : ObsTheme(QString(), QString()) {}

    static constexpr int keyCount = 65;

    Json toJson() const;
    // Every key optional (null counts as missing); a missing id gives "obs_theme_" + milliseconds, a
    // missing name "Untitled". Reals take any number, integers and colours integers only, flags
    // booleans only; any other kind throws JsonTypeError and nothing is built.
    static ObsTheme fromJson(const Json& map);

    // The themes of a JSON array text, in order; throws on text that is not JSON, not an array, or
    // holds an item that is not a readable theme map.
    static QList<ObsTheme> decodeList(const QString& text);
    // Compact JSON array text of the themes' map forms.
    static QString encodeList(const QList<ObsTheme>& themes);

    // The four built-in themes, newly made: Purple Glass, Clean Minimal, Classic, Plain Text.
    static QList<ObsTheme> defaults();

    // Repairs elementOrder in place: "title" and "body" present, every picture present, nothing else.
    void ensureElementOrder();

    // A copy through the map form, sharing nothing with this theme.
    ObsTheme copy() const;

    bool operator==(const ObsTheme&) const = default;
};

} // namespace orbek
