/*
 * Builds and reads the text forms of Bible verses: keys, numbered verse text, JSON verse maps and
 * compact references. verseMap writes the maps that field reads back, and smartReference works
 * through field, folds the verse numbers into runs and lets withVersion add the version.
 * mergeConsecutiveVerseLabels does a similar folding on finished label strings, which it has to
 * parse first. VerseSelection alone carries state between calls: the selected keys and the anchor
 * from which a Shift+click range is measured.
 */
#include "orbek/utils/scripture_verses.h"

#include <QRegularExpression>

#include <algorithm>

namespace orbek::scripture_verses {

QString verseKey(const BibleVerse& verse)
{
    return verse.bookName + QLatin1Char(' ') + QString::number(verse.chapter) + QLatin1Char(':') +
           QString::number(verse.verse);
}

QString superscriptDigits(const QString& text)
{
    // Superscript 1, 2 and 3 have code points far from the other digits, so a table is needed
    // instead of a fixed offset.
    static const char16_t kDigits[10] = {0x2070, 0x00B9, 0x00B2, 0x00B3, 0x2074,
                                         0x2075, 0x2076, 0x2077, 0x2078, 0x2079};
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        out += (u >= u'0' && u <= u'9') ? QChar(kDigits[u - u'0']) : c;
    }
    return out;
}

QString formatVerseText(const QString& number, const QString& text, const QString& size, const QString& bracket)
{
    if (size == kSizeHidden)
        return text;
    if (size == kSizeSmall)
        return superscriptDigits(number) + QLatin1Char(' ') + text;
    if (bracket == kBracketSquare)
        return QLatin1Char('[') + number + QStringLiteral("] ") + text;
    if (bracket == kBracketRound)
        return QLatin1Char('(') + number + QStringLiteral(") ") + text;
    // Reached for kBracketNone and for any bracket value not tested above.
    return number + QLatin1Char(' ') + text;
}

Json verseMap(const QString& reference, const QString& verseText, const QString& version, const BibleVerse& verse)
{
    Json map = Json::object();
    map["reference"] = reference.toStdString();
    map["verseText"] = verseText.toStdString();
    map["version"] = version.toStdString();
    map["bookName"] = verse.bookName.toStdString();
    // Chapter and verse go in as text because field gives empty text for a JSON number.
    map["chapter"] = QString::number(verse.chapter).toStdString();
    map["verse"] = QString::number(verse.verse).toStdString();
    return map;
}

QString field(const Json& map, const char* key)
{
    if (!map.is_object())
        return {};
    const auto it = map.find(key);
    if (it == map.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

QString withVersion(const QString& reference, const QString& version)
{
    if (version.isEmpty())
        return reference;
    const QString suffix = QStringLiteral(" (") + version + QLatin1Char(')');
    // Makes a repeated call harmless, but only for the same version: "Romans 8:28 (NLT)" with
    // "KJV" becomes "Romans 8:28 (NLT) (KJV)".
    if (reference.endsWith(suffix))
        return reference;
    return reference + suffix;
}

void VerseSelection::click(const QString& key, const QStringList& shown, bool shift, bool ctrl)
{
    // Without an anchor, a Shift+click falls through and acts as a Ctrl+click or a plain click.
    if (shift && anchor) {
        const qsizetype a = shown.indexOf(*anchor);
        const qsizetype b = shown.indexOf(key);
        if (a < 0 || b < 0)
            return;
        // The range replaces the old selection while the anchor stays, so further Shift+clicks
        // pivot on the same card: with the anchor on the second card, clicking the fifth selects 2
        // to 5, then clicking the first selects 1 to 2.
        keys.clear();
        for (qsizetype i = std::min(a, b); i <= std::max(a, b); ++i)
            keys.insert(shown.at(i));
        return;
    }
    if (ctrl) {
        if (!keys.remove(key))
            keys.insert(key);
        // The anchor moves here even when the click has just deselected the card.
        anchor = key;
        return;
    }
    keys = {key};
    anchor = key;
}

namespace {

// Folds neighbours that rise by exactly one, without sorting: 28, 29, 30, 32 gives "28-30, 32",
// while 5, 5, 4 stays "5, 5, 4".
QString runsText(const QList<int>& numbers)
{
    QStringList runs;
    qsizetype i = 0;
    while (i < numbers.size()) {
        qsizetype j = i;
        while (j + 1 < numbers.size() && numbers.at(j + 1) == numbers.at(j) + 1)
            ++j;
        runs << (j == i ? QString::number(numbers.at(i))
                        : QString::number(numbers.at(i)) + QLatin1Char('-') + QString::number(numbers.at(j)));
        i = j + 1;
    }
    return runs.join(QStringLiteral(", "));
}

} // namespace

QString smartReference(const std::vector<Json>& verses, const QString& version)
{
    if (verses.empty())
        return {};
    QString reference;
    if (verses.size() == 1) {
        reference = field(verses.front(), "reference");
    } else {
        // The colon is part of the match so that a numbered book keeps its number: "1 John 3:16"
        // is cut at " 3:", leaving "1 John".
        static const QRegularExpression chapterStart(QStringLiteral("\\s+\\d+:"));
        const QString first = field(verses.front(), "reference");
        const QRegularExpressionMatch m = chapterStart.match(first);
        const QString book = m.hasMatch() ? first.left(m.capturedStart()) : first;
        QList<int> numbers;
        for (const Json& verse : verses) {
            bool ok = false;
            const int n = field(verse, "verse").trimmed().toInt(&ok);
            numbers << (ok ? n : 0);
        }
        reference = book + QLatin1Char(' ') + field(verses.front(), "chapter") + QLatin1Char(':') + runsText(numbers);
    }
    return withVersion(reference, version);
}

QStringList mergeConsecutiveVerseLabels(const QStringList& labels)
{
    // A lone label keeps its exact spelling; in longer lists each label that parses is rebuilt, so
    // its spacing may change even when nothing merges.
    if (labels.size() <= 1)
        return labels;
    // Only a single verse number fits, so an already merged "Romans 8:28-29" does not parse and
    // passes through as it is.
    static const QRegularExpression pattern(QStringLiteral("^(.+\\s+\\d+):(\\d+)\\s*(?:\\(([^)]+)\\))?$"));
    struct Parsed
    {
        bool ok = false;
        QString bookChapter;
        int verse = 0;
        QString version;
    };
    std::vector<Parsed> parsed;
    parsed.reserve(labels.size());
    for (const QString& label : labels) {
        const QRegularExpressionMatch m = pattern.match(label.trimmed());
        Parsed p;
        bool numberOk = false;
        if (m.hasMatch()) {
            p.verse = m.captured(2).toInt(&numberOk);
            // Digits too large for an int also leave the label unparsed.
            p.ok = numberOk;
            p.bookChapter = m.captured(1);
            p.version = m.captured(3);
        }
        parsed.push_back(p);
    }
    QStringList out;
    qsizetype i = 0;
    while (i < labels.size()) {
        const Parsed& start = parsed[size_t(i)];
        if (!start.ok) {
            out << labels.at(i);
            ++i;
            continue;
        }
        qsizetype j = i;
        while (j + 1 < labels.size()) {
            const Parsed& next = parsed[size_t(j + 1)];
            // The verse is compared with the run's latest member, not its first, so 28, 29, 31
            // gives one run 28-29 and then 31 alone.
            if (!next.ok || next.bookChapter != start.bookChapter || next.version != start.version ||
                next.verse != parsed[size_t(j)].verse + 1)
                break;
            ++j;
        }
        QString text = start.bookChapter + QLatin1Char(':') + QString::number(start.verse);
        if (j > i)
            text += QLatin1Char('-') + QString::number(parsed[size_t(j)].verse);
        if (!start.version.isEmpty())
            text += QStringLiteral(" (") + start.version + QLatin1Char(')');
        out << text;
        i = j + 1;
    }
    return out;
}

} // namespace orbek::scripture_verses
