#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QList>
#include <QString>
#include <QStringList>

namespace orbek {

// The layout in which a verse goes live or becomes a scripture slide: element maps on the 1920 x 1080
// artboard whose text carries "{{REF}}" (the reference) and "{{VERSE}}" (the verse text).
struct ScriptureTheme
{
    static constexpr const char* kRefPlaceholder = "{{REF}}";
    static constexpr const char* kVersePlaceholder = "{{VERSE}}";

    ScriptureTheme(QString id, QString name, QList<Json> elements);

    QString id; // "builtin_full_white", "builtin_lower_third" or "theme_<ms>"
    QString name;
    QList<Json> elements; // drawing order: the first is lowest

    // {"id", "name", "elements"} in this order.
    Json toJson() const;
    // A missing or null id becomes a new "theme_<ms>" id, a missing or null name "Untitled", missing
    // or null elements none. Throws JsonTypeError for a value of the wrong kind.
    static ScriptureTheme fromJson(const Json& value);

    // Every theme's toJson() as one compact JSON array.
    static QString encodeList(const QList<ScriptureTheme>& themes);
    // The themes of a stored list, entry by entry: an entry that cannot be read is skipped and
    // described in problems; text that is not a JSON array gives nothing and one problem.
    static QList<ScriptureTheme> decodeList(const QString& text, QStringList* problems = nullptr);

    // A new theme: a new id, the name with " (Copy)" added, copies of the element maps.
    ScriptureTheme copy() const;

    // "Full - White on Black" and "Lower Third", new maps on every call, in the default font family
    // of the moment.
    static QList<ScriptureTheme> defaults();

    // Copies of the element maps with every "{{REF}}" in their content replaced by reference, then
    // every "{{VERSE}}" by verseText; every copy has a content (empty for images). Throws
    // JsonTypeError when a content is not text.
    QList<Json> applyToVerse(const QString& reference, const QString& verseText) const;
};

} // namespace orbek
