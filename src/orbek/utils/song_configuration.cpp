/*
 * Turns a song's text and stored sequence into what the configuration step shows.
 * availableSections scans the text for names, which parseSequence can take as its list of offered
 * sections to rejoin two-word names; displayContent filters the same text line by line into plain
 * lyrics. The functions keep no state beyond constant tables and compiled patterns.
 */
#include "orbek/utils/song_configuration.h"

#include <QRegularExpression>

namespace orbek::song_configuration {

const QStringList& keys()
{
    static const QStringList scale{"C",  "C#", "Db", "D",  "D#", "Eb", "E",  "F", "F#",
                                   "Gb", "G",  "G#", "Ab", "A",  "A#", "Bb", "B"};
    return scale;
}

QString stepKey(const QString& key, int step)
{
    const QStringList& scale = keys();
    const qsizetype at = scale.indexOf(key);
    if (at < 0)
        return QStringLiteral("C");
    // The remainder of a negative number is negative in C++, hence the added n. One step down from
    // "C" (index 0) gives (-1 % 17 + 17) % 17 = 16, which is "B".
    const qsizetype n = scale.size();
    return scale.at(((at + step) % n + n) % n);
}

QStringList availableSections(const QString& content)
{
    // Both forms match at the start of a line and ignore what follows, so "[Chorus] x2" gives
    // "Chorus".
    static const QRegularExpression header(QStringLiteral("^\\[(.*?)\\]|^([A-Za-z0-9 ]+):"),
                                           QRegularExpression::MultilineOption);
    QString text = content;
    text.remove(QLatin1Char('\r'));
    QStringList names;
    auto it = header.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // Tests whether the bracket group took part, not whether it holds text: "[]" yields an
        // empty name, which is dropped below.
        QString name = match.capturedStart(1) >= 0 ? match.captured(1) : match.captured(2);
        name = name.trimmed();
        if (!name.isEmpty() && !names.contains(name))
            names << name;
    }
    if (names.isEmpty())
        return {"Intro", "Verse 1", "Chorus", "Bridge", "Outro"};
    return names;
}

QStringList parseSequence(const std::optional<QString>& sequence, const QStringList& available)
{
    if (!sequence || sequence->isEmpty())
        return {};
    // The separator settles the boundaries, so the pieces are taken as they stand. A name of three
    // or more words stays whole only in this form.
    if (sequence->contains(QLatin1Char('|')))
        return sequence->split(QLatin1Char('|'), Qt::SkipEmptyParts);
    static const QRegularExpression numbered(QStringLiteral("^(Verse|Chorus|Bridge)\\s\\d+$"));
    const QStringList words = sequence->split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QStringList names;
    // Tries each word with its neighbour first. "Verse 1 Chorus Chorus 2" gives Verse 1, then
    // Chorus, because "Chorus Chorus" is no name, then Chorus 2. The numbered pattern joins such
    // pairs even when the song does not offer them.
    for (qsizetype i = 0; i < words.size(); ++i) {
        if (i + 1 < words.size()) {
            const QString pair = words.at(i) + QLatin1Char(' ') + words.at(i + 1);
            if (available.contains(pair) || numbered.match(pair).hasMatch()) {
                names << pair;
                ++i;
                continue;
            }
        }
        names << words.at(i);
    }
    return names;
}

namespace {

bool isChordWord(const QString& word)
{
    // Bar lines, brackets and dashes between chords do not turn a chord line into lyrics.
    static const QRegularExpression marks(QStringLiteral("^[\\(\\)\\|\\-]+$"));
    static const QRegularExpression chord(
        QStringLiteral("^[A-G][#b]?(?:m|maj|min|dim|aug|sus|add|M|b|#|2|4|5|6|7|9|11|13|no|omit|[0-9]|\\+|\\\\-|°|ø)*"
                       "(?:/[A-G][#b]?)?$"),
        QRegularExpression::CaseInsensitiveOption);
    return word.isEmpty() || marks.match(word).hasMatch() || chord.match(word).hasMatch();
}

} // namespace

QString displayContent(const QString& content)
{
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QStringList out;
    for (const QString& line : content.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if ((t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) || t.endsWith(QLatin1Char(':')))
            continue;
        if (!t.isEmpty()) {
            // One word that is no chord is enough to keep the line: "G D/F# Em" is dropped, "G
            // come Em" stays.
            bool allChords = true;
            for (const QString& word : t.split(spaces)) {
                if (!isChordWord(word)) {
                    allChords = false;
                    break;
                }
            }
            if (allChords)
                continue;
            // Adds the untrimmed line, so its indentation survives.
            out << line;
            continue;
        }
        // A blank is added only after a lyric line. This skips leading blanks and also merges
        // those on either side of a dropped header or chord line.
        if (!out.isEmpty() && !out.back().isEmpty())
            out << QString();
    }
    if (!out.isEmpty() && out.back().isEmpty())
        out.removeLast();
    return out.join(QLatin1Char('\n'));
}

} // namespace orbek::song_configuration
