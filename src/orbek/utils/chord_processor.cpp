/*
 * Sorts song text into headers, chord lines and lyrics, and rewrites, hides or counts the chords
 * found. The line tests come first, and only lines that pass as chord lines are read for note
 * letters. Transposing finds a note's place in a table of twelve names and moves around it modulo
 * 12, while key detection counts the same places as pitches. Text that is not recognised as a
 * chord is copied as it stands.
 */
#include "orbek/utils/chord_processor.h"

#include "orbek/utils/lyrics_parser.h"

namespace orbek {

namespace {

// Quality words in the order the transposition pattern tries them.
constexpr QStringView kTransposeQualities[] = {u"maj", u"min", u"m", u"dim", u"aug", u"sus", u"add"};
// A lone "m" is missing here because isChordLine drops it with the single-character decorations.
constexpr QStringView kDecorationWords[] = {u"maj", u"min", u"dim", u"aug", u"sus", u"add"};
// Semitones from the keynote to each note of its major scale. From G, index 7, they lead modulo 12
// to 7, 9, 11, 0, 2, 4 and 6: G A B C D E F#.
constexpr int kMajorScale[] = {0, 2, 4, 5, 7, 9, 11};

bool isCapitalNote(QChar c)
{
    return c.unicode() >= 'A' && c.unicode() <= 'G';
}

bool isAccidental(QChar c)
{
    return c == u'b' || c == u'#';
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Reducing semitones first keeps the sum small for any int. A C++ remainder can be negative, hence
// the added 12: index 0 moved by -1 gives -1, then 11.
int wrap12(int index, int semitones)
{
    return ((index + semitones % 12) % 12 + 12) % 12;
}

// A capital note letter at i with its accidental, if any.
QStringView noteAt(QStringView s, qsizetype i)
{
    return s.mid(i, i + 1 < s.size() && isAccidental(s[i + 1]) ? 2 : 1);
}

} // namespace

int ChordProcessor::noteToIndex(QStringView note)
{
    for (int i = 0; i < 12; ++i) {
        if (kNotesSharp[i] == note)
            return i;
    }
    for (int i = 0; i < 12; ++i) {
        if (kNotesFlat[i] == note)
            return i;
    }
    return -1;
}

// Natural notes stand in both tables and are found in the sharp one first, so only names with a
// flat reach the second loop. An unknown name comes back as the caller's own view, valid as long
// as the line it points into.
QStringView ChordProcessor::transposeNote(QStringView note, int semitones)
{
    for (int i = 0; i < 12; ++i) {
        if (kNotesSharp[i] == note)
            return kNotesSharp[wrap12(i, semitones)];
    }
    for (int i = 0; i < 12; ++i) {
        if (kNotesFlat[i] == note)
            return kNotesFlat[wrap12(i, semitones)];
    }
    return note;
}

bool ChordProcessor::isSectionLine(QStringView line)
{
    const QStringView t = line.trimmed();
    return t.startsWith(u'[') && t.endsWith(u']');
}

bool ChordProcessor::isBareHeader(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty() || (t.startsWith(u'[') && t.endsWith(u']')))
        return false;
    return LyricsParser::isHeader(t);
}

// Counts what is left after the decorations. "Am7 G/B" leaves A, G and B, three notes and no
// others, and passes; "Amazing grace" leaves 11 characters, 10 of them not notes, and fails.
bool ChordProcessor::isChordLine(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty() || isSectionLine(t))
        return false;
    // Drop the decorations (quality words, digits, "/", "#", "b", "m") and spaces; what is left
    // must be mostly capital note letters.
    qsizetype kept = 0;
    qsizetype others = 0;
    qsizetype i = 0;
    while (i < t.size()) {
        const QChar c = t[i];
        qsizetype skip = 0;
        // Every decoration word starts with one of these letters, so other characters skip the
        // word search.
        if (c == u'm' || c == u'd' || c == u'a' || c == u's') {
            const QStringView rest = t.mid(i);
            for (QStringView word : kDecorationWords) {
                if (rest.startsWith(word)) {
                    skip = word.size();
                    break;
                }
            }
        }
        if (skip == 0 && (isAsciiDigit(c) || c == u'/' || c == u'#' || c == u'b' || c == u'm' || c == u' '))
            skip = 1;
        if (skip > 0) {
            i += skip;
            continue;
        }
        ++kept;
        if (!isCapitalNote(c))
            ++others;
        ++i;
    }
    // Others must be strictly fewer than half. A line of decorations alone, such as "7 / 4", keeps
    // nothing, and 0 < 0 makes it no chord line.
    return others * 2 < kept;
}

QString ChordProcessor::transposeChordLine(QStringView line, int semitones)
{
    QString out;
    out.reserve(line.size() + 8);
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (i < n) {
        if (!isCapitalNote(line[i])) {
            // Spaces are copied one for one, so a name that grows from C to C# shifts the chords
            // after it by one column.
            out.append(line[i]);
            ++i;
            continue;
        }
        const QStringView root = noteAt(line, i);
        qsizetype j = i + root.size();
        const qsizetype suffixStart = j;
        // The first match ends the search, so "maj" must be tried before "m". One quality and the
        // digits after it are copied with the root; anything further, like the "sus4" of "C7sus4",
        // is copied by the outer loop.
        for (QStringView quality : kTransposeQualities) {
            if (line.mid(j).startsWith(quality)) {
                j += quality.size();
                break;
            }
        }
        while (j < n && isAsciiDigit(line[j]))
            ++j;
        out.append(transposeNote(root, semitones));
        out.append(line.mid(suffixStart, j - suffixStart));
        // The bass moves by the same amount as the root: "G#m7/B" up 2 becomes "A#m7/C#".
        if (j + 1 < n && line[j] == u'/' && isCapitalNote(line[j + 1])) {
            const QStringView bass = noteAt(line, j + 1);
            out.append(u'/');
            out.append(transposeNote(bass, semitones));
            j += 1 + bass.size();
        }
        i = j;
    }
    return out;
}

QString ChordProcessor::transposeContent(const QString& text, int semitones)
{
    if (semitones == 0)
        return text;
    QString out;
    out.reserve(text.size() + text.size() / 8);
    bool first = true;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        // Empty parts are kept by tokenize, so a break before each line but the first restores the
        // original breaks, a final one included.
        if (!first)
            out.append(u'\n');
        first = false;
        if (isChordLine(line))
            out.append(transposeChordLine(line, semitones));
        else
            out.append(line);
    }
    return out;
}

QString ChordProcessor::transform(const QString& text, int semitones, bool showChords)
{
    QString out;
    out.reserve(text.size() + 1);
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        if (isSectionLine(line) || isBareHeader(line))
            continue;
        if (isChordLine(line)) {
            if (!showChords)
                continue;
            if (semitones != 0)
                out.append(transposeChordLine(line, semitones));
            else
                out.append(line);
        } else {
            out.append(line);
        }
        // A text that already ends in a break gains one more: "a\n" splits into "a" and an empty
        // line and gives "a\n\n".
        out.append(u'\n');
    }
    return out;
}

QList<SongSection> ChordProcessor::parseSections(const QString& text)
{
    QList<SongSection> sections;
    // An empty song has no sections (the line-by-line rule would make one empty "Section 1").
    if (QStringView(text).trimmed().isEmpty())
        return sections;

    std::optional<QString> name;
    QString buffer;
    // Reads name and buffer, so it must run before a header replaces them. Once a header has been
    // seen, name holds a value and a section without lines is still added, with empty content.
    const auto close = [&] {
        if (!name && buffer.isEmpty())
            return;
        sections.append({name ? *name : QStringLiteral("Section %1").arg(sections.size() + 1), buffer.trimmed()});
    };
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        const QStringView t = line.trimmed();
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            close();
            // The two brackets are different characters, so t has at least two and the length is
            // never negative. "[]" gives an empty name that still counts as a header.
            name = t.sliced(1, t.size() - 2).toString();
            buffer.clear();
        } else if (isBareHeader(t)) {
            close();
            QString label;
            for (QChar c : t) {
                if (c != u'[' && c != u']' && c != u':')
                    label.append(c);
            }
            name = label.trimmed();
            buffer.clear();
        } else {
            buffer.append(line);
            buffer.append(u'\n');
        }
    }
    close();
    return sections;
}

std::optional<QString> ChordProcessor::detectKey(const QString& text)
{
    // Roots are every capital note letter of a chord line with its accidental, slash basses
    // included; only their pitch matters for the score.
    int counts[12] = {};
    bool any = false;
    int first = -1;
    int last = -1;
    for (QStringView line : QStringView(text).tokenize(u'\n')) {
        if (!isChordLine(line))
            continue;
        const QStringView t = line.trimmed();
        for (qsizetype i = 0; i < t.size(); ++i) {
            if (!isCapitalNote(t[i]))
                continue;
            const QStringView root = noteAt(t, i);
            const int pitch = noteToIndex(root);
            // A spelling outside the tables, such as "Cb", records -1 here: it counts as a chord
            // but earns no key the bonus for the first or last root.
            if (!any)
                first = pitch;
            any = true;
            last = pitch;
            if (pitch >= 0)
                ++counts[pitch];
            // Steps over an accidental; the loop itself steps over the letter.
            i += root.size() - 1;
        }
    }
    if (!any)
        return std::nullopt;

    int bestKey = 0;
    int bestScore = -1;
    for (int key = 0; key < 12; ++key) {
        int score = 0;
        // Each root that lies in the key's scale counts once per occurrence. For "C F G C", key C
        // gets 4 here and 10 + 5 + 3 + 2 below, 24 in all, while F gets 4 + 3 = 7.
        for (int step : kMajorScale)
            score += counts[(key + step) % 12];
        if (first == key)
            score += 10;
        if (last == key)
            score += 5;
        // The fifth and the fourth above the keynote add a fixed bonus, however often they occur.
        if (counts[(key + 7) % 12] > 0)
            score += 3;
        if (counts[(key + 5) % 12] > 0)
            score += 2;
        // Only a higher score replaces the best one, so of equal keys the one nearest above C
        // wins.
        if (score > bestScore) {
            bestScore = score;
            bestKey = key;
        }
    }
    // With only unknown roots every score is 0 and C, the first candidate, wins.
    return kNotesFlat[bestKey].toString();
}

} // namespace orbek
