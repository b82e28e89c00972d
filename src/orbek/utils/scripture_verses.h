#pragma once
// Verses as they leave the Bible panel and come back as saved verses and scripture slides: the verse
// key, the verse-number formats, the verse map, the click selection of verse cards, the compact
// reference of a dropped verse list and the merge of consecutive saved-verse labels.

#include "common/json_read.h"
#include "orbek/models/bible_model.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace orbek::scripture_verses {

// Verse-number sizes and brackets as stored in the preferences.
inline const QString kSizeNormal = QStringLiteral("normal");
inline const QString kSizeSmall = QStringLiteral("small");
inline const QString kSizeHidden = QStringLiteral("hidden");
inline const QString kBracketSquare = QStringLiteral("square");
inline const QString kBracketRound = QStringLiteral("round");
inline const QString kBracketNone = QStringLiteral("none");

// "JHN 3:16": book code, chapter and verse; the version plays no part.
QString verseKey(const BibleVerse& verse);

// The digits 0-9 as superscript characters; any other character stays.
QString superscriptDigits(const QString& text);

// The verse text with its number written per size and bracket: "hidden" gives the text alone,
// "small" the superscript number and a space (no brackets), any other size "[n] ", "(n) " or "n ".
QString formatVerseText(const QString& number, const QString& text, const QString& size, const QString& bracket);

// The six-key verse map {reference, verseText, version, bookName, chapter, verse}, all text.
Json verseMap(const QString& reference, const QString& verseText, const QString& version, const BibleVerse& verse);

// A text value of a verse map; empty text when missing or not text.
QString field(const Json& map, const char* key);

// The reference with " (version)" appended, unless version is empty or the reference already ends
// with exactly that suffix.
QString withVersion(const QString& reference, const QString& version);

// Verse-card selection: plain click, Ctrl+click and Shift+click over the list shown.
struct VerseSelection
{
    QSet<QString> keys;
    std::optional<QString> anchor;

    // Applies one click on key over the keys of the list shown, in list order.
    void click(const QString& key, const QStringList& shown, bool shift, bool ctrl);
    bool contains(const QString& key) const { return keys.contains(key); }
};

// "Romans 8:28-30, 32 (NLT)": the first verse's book and chapter, the verse numbers in drop order in
// runs of consecutive numbers, the version in parentheses when not empty. One verse gives its own
// reference (with the version, once); none gives empty text.
QString smartReference(const std::vector<Json>& verses, const QString& version);

// Consecutive labels of one book, chapter and version ("Romans 8:28 (NLT)", "Romans 8:29 (NLT)")
// merged into runs ("Romans 8:28-29 (NLT)"); labels that do not read as a reference pass unchanged
// and end the run before them.
QStringList mergeConsecutiveVerseLabels(const QStringList& labels);

} // namespace orbek::scripture_verses
