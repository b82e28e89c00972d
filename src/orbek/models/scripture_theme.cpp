/*
 * Stores, supplies and fills verse layouts. A theme is a list of element maps whose text holds
 * placeholders; applyToVerse fills copies of them, so one theme serves many verses. The stored
 * form goes through stored_list, which hands each entry to fromJson. The built-in themes are made
 * from short rows that textElement expands into full maps.
 */
#include "orbek/models/scripture_theme.h"

#include "common/unique_id.h"
#include "orbek/models/default_font.h"
#include "orbek/models/stored_list.h"

namespace orbek {

namespace {

const QString kIdPrefix = QStringLiteral("theme_");

// Holds just the values that differ between the built-in elements; textElement sets the rest. The
// rows in defaults() fill the fields by position, so a change of field order must be made there
// too.
struct TextElement
{
    const char* id;
    double px, py, sw, sh;
    const char* content;
    double fontSize;
    quint32 textColor;
    const char* textAlign;
};

Json textElement(const TextElement& e, const QString& family)
{
    Json map = Json::object();
    map["id"] = e.id;
    map["px"] = e.px;
    map["py"] = e.py;
    map["sw"] = e.sw;
    map["sh"] = e.sh;
    // Goes in as a plain byte string, and nlohmann expects UTF-8 when it writes text out. This
    // matters for the curly quotes of the lower third.
    map["content"] = e.content;
    map["type"] = "text";
    map["isAreaText"] = true;
    map["isVisible"] = true;
    map["fitToBox"] = true;
    map["fontSize"] = e.fontSize;
    // Stored as an unsigned number, so 0xFFFFFFFF becomes 4294967295 and not -1.
    map["textColor"] = e.textColor;
    map["fontFamily"] = json::toStd(family);
    map["isBold"] = true;
    map["isItalic"] = false;
    map["textAlign"] = e.textAlign;
    return map;
}

} // namespace

ScriptureTheme::ScriptureTheme(QString id, QString name, QList<Json> elements)
    : id(std::move(id)), name(std::move(name)), elements(std::move(elements))
{
}

Json ScriptureTheme::toJson() const
{
    Json list = Json::array();
    for (const Json& element : elements)
        list.push_back(element);
    Json out = Json::object();
    out["id"] = json::toStd(id);
    out["name"] = json::toStd(name);
    out["elements"] = std::move(list);
    return out;
}

ScriptureTheme ScriptureTheme::fromJson(const Json& value)
{
    json::expectObject(value, "scripture theme");
    const std::optional<QString> id = json::readOptionalString(value, "id");
    const QString name = json::readString(value, "name", QStringLiteral("Untitled"));
    QList<Json> elements;
    if (const Json* list = json::findArray(value, "elements")) {
        for (const Json& element : *list) {
            // An element that is no object fails the whole theme; decodeList then skips that theme
            // and goes on with the next.
            json::expectObject(element, "elements");
            elements.append(element);
        }
    }
    // A theme stored without an id gets a new one at each read until it is saved with it.
    return ScriptureTheme(id ? *id : UniqueId::make(kIdPrefix), name, std::move(elements));
}

QString ScriptureTheme::encodeList(const QList<ScriptureTheme>& themes)
{
    return stored_list::encode(themes);
}

QList<ScriptureTheme> ScriptureTheme::decodeList(const QString& text, QStringList* problems)
{
    return stored_list::decode<ScriptureTheme>(text, problems,
                                               [](const Json& entry, size_t) { return fromJson(entry); });
}

ScriptureTheme ScriptureTheme::copy() const
{
    return ScriptureTheme(UniqueId::make(kIdPrefix), name + QStringLiteral(" (Copy)"), elements);
}

// The built-in ids are fixed, so two calls give themes with equal ids, unlike copy(). The
// reference comes first in each list and is therefore drawn below the verse.
QList<ScriptureTheme> ScriptureTheme::defaults()
{
    const QString family = DefaultFont::family();
    const auto theme = [&](const char* id, const char* name, const TextElement& ref, const TextElement& verse) {
        return ScriptureTheme(QLatin1String(id), QLatin1String(name),
                              {textElement(ref, family), textElement(verse, family)});
    };
    return {
        theme("builtin_full_white", "Full - White on Black",
              {"scripture_ref", 160, 60, 1600, 100, "{{REF}}", 64, 0xFFFFD600, "center"},
              {"verse_text", 120, 200, 1680, 750, "{{VERSE}}", 160, 0xFFFFFFFF, "center"}),
        theme("builtin_lower_third", "Lower Third",
              {"scripture_ref", 80, 710, 1760, 80, "{{REF}}", 48, 0xFFFFD600, "left"},
              {"verse_text", 80, 800, 1760, 250, "\u201C{{VERSE}}\u201D", 64, 0xFFFFFFFF, "left"}),
    };
}

QList<Json> ScriptureTheme::applyToVerse(const QString& reference, const QString& verseText) const
{
    QList<Json> filled;
    filled.reserve(elements.size());
    for (const Json& element : elements) {
        // The placeholders must stay in the theme's own elements for the next verse, so the text
        // is replaced in a copy.
        Json copy = element;
        QString content = json::readString(element, "content");
        // The reference goes in before the verse, so a "{{REF}}" that happens to stand in the
        // verse text is left as it is.
        content.replace(QLatin1String(kRefPlaceholder), reference);
        content.replace(QLatin1String(kVersePlaceholder), verseText);
        copy["content"] = json::toStd(content);
        filled.append(std::move(copy));
    }
    return filled;
}

} // namespace orbek
