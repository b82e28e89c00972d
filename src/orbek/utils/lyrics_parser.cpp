/*
 * Cuts song text into slides in two ways that share the same line tests. A trimmed line is blank,
 * a header, a chord line or a lyric line, and the header test comes before the chord test. A
 * header sets the label and colour for the lyric lines after it, while chord lines are dropped.
 * Lyric lines gather in a buffer that closeSlide() turns into a slide and empties. parse() closes
 * slides as it reads; parseWithReflow() first lists the lyric lines, because its break indices
 * count only those.
 */
#include "orbek/utils/lyrics_parser.h"

#include <vector>

namespace orbek {

namespace {

// In the order the header test tries them.
constexpr QStringView kKeywords[] = {
    u"verse",   u"chorus", u"bridge", u"outro", u"pre-chorus", u"intro",
    u"refrain", u"tag",    u"tags",   u"coda",  u"interlude",  u"instrumental",
};

// The longest keyword ("instrumental") with a space and three more characters.
constexpr qsizetype kMaxKeywordHeader = 16;

constexpr QStringView kQualities[] = {u"m", u"min", u"maj", u"dim", u"aug", u"sus", u"add"};

bool isNoteLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'A' && u <= 'G') || (u >= 'a' && u <= 'g');
}

// ASCII digits only; QChar::isDigit() would also accept the digits of other scripts.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= '0' && c.unicode() <= '9';
}

// Capitals fail, so the line must be lower-cased beforehand: "2x" passes, "1-2" and an empty
// suffix do not.
bool isLowerAlnum(QStringView s)
{
    if (s.isEmpty())
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// [0-9]?(/[A-Ga-g][#b]?)?$ from position i.
bool matchesChordTail(QStringView s, qsizetype i)
{
    const qsizetype n = s.size();
    if (i < n && isAsciiDigit(s[i]))
        ++i;
    if (i == n)
        return true;
    if (s[i] != u'/' || i + 1 >= n || !isNoteLetter(s[i + 1]))
        return false;
    // Steps over the slash and the note after it: for "D/F#" i goes from 1 to 3, and the "#" takes
    // it to 4, the end.
    i += 2;
    if (i < n && (s[i] == u'#' || s[i] == u'b'))
        ++i;
    return i == n;
}

// The marks go wherever they stand, so "[Verse: 2]" becomes "Verse 2" and "[]" gives an empty
// label.
QString stripHeaderMarks(QStringView line)
{
    QString label;
    label.reserve(line.size());
    for (QChar c : line) {
        if (c != u'[' && c != u']' && c != u':')
            label.append(c);
    }
    return label.trimmed();
}

// An empty buffer adds nothing, so repeated blank lines or headers make no empty slides and the
// ids run on without gaps.
void closeSlide(QList<LyricsSlide>& slides, QStringList& buffer, const QString& label, quint32 color)
{
    if (buffer.isEmpty())
        return;
    slides.append({QStringLiteral("slide_") + QString::number(slides.size()), buffer.join(u'\n'), label, color});
    buffer.clear();
}

} // namespace

bool LyricsParser::isKeywordHeader(QStringView lowerTrimmed)
{
    QStringView s = lowerTrimmed;
    if (s.endsWith(u':'))
        s = s.chopped(1).trimmed();
    for (QStringView w : kKeywords) {
        if (s == w)
            return true;
        // "verse 12a" passes with 9 characters (5 + 4), "verse 123a" does not. The space test
        // keeps "tagged" from counting as "tag" with a suffix.
        if (s.size() > w.size() && s.size() <= w.size() + 4 && s.startsWith(w) && s[w.size()] == u' ' &&
            isLowerAlnum(s.mid(w.size() + 1).trimmed()))
            return true;
    }
    return false;
}

// Brackets win whatever they hold, so "[G]" is a header and not a chord line.
bool LyricsParser::isHeader(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.startsWith(u'[') && t.endsWith(u']'))
        return true;
    // A keyword header is at most 16 characters once a last colon is dropped: most lines are out
    // before the lower-case copy.
    if (t.size() > kMaxKeywordHeader && !t.endsWith(u':'))
        return false;
    return isKeywordHeader(t.toString().toLower());
}

SectionInfo LyricsParser::parseHeader(QStringView line, const SectionColors& colors)
{
    SectionInfo info;
    info.label = stripHeaderMarks(line);
    info.color = colors.colorFor(info.label);
    return info;
}

bool LyricsParser::isChordToken(QStringView piece)
{
    if (piece.isEmpty() || !isNoteLetter(piece[0]))
        return false;
    // Like the pattern: the accidental taken or left, then each quality or none, then the tail.
    const bool hasAccidental = piece.size() > 1 && (piece[1] == u'#' || piece[1] == u'b');
    for (qsizetype start = hasAccidental ? 2 : 1; start >= 1; --start) {
        const QStringView rest = piece.mid(start);
        // A quality that fits may still fail on its tail, so the search goes on: in "Cmaj7" the
        // "m" leaves "aj7", which is no tail, and then "maj" leaves "7", which is.
        for (QStringView quality : kQualities) {
            if (rest.startsWith(quality) && matchesChordTail(piece, start + quality.size()))
                return true;
        }
        if (matchesChordTail(piece, start))
            return true;
    }
    return false;
}

bool LyricsParser::isChordLine(QStringView line)
{
    const QStringView t = line.trimmed();
    if (t.isEmpty() || isHeader(t))
        return false;
    qsizetype pieces = 0;
    qsizetype chords = 0;
    // Only spaces separate pieces; two chords joined by a tab stay one piece, which is not a
    // chord.
    for (QStringView piece : t.tokenize(u' ', Qt::SkipEmptyParts)) {
        ++pieces;
        if (isChordToken(piece))
            ++chords;
    }
    // Strictly more than 60 %: 3 chords of 5 pieces is not enough.
    return pieces > 0 && chords * 5 > pieces * 3;
}

QList<LyricsSlide> LyricsParser::parse(const QString& text, const SectionColors& colors)
{
    QList<LyricsSlide> slides;
    if (QStringView(text).trimmed().isEmpty())
        return slides;

    QString label;
    quint32 color = kNoSectionColor;
    QStringList buffer;
    for (QStringView raw : QStringView(text).tokenize(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty()) {
            closeSlide(slides, buffer, label, color);
        } else if (isHeader(line)) {
            // The gathered lines belong to the section above, so they are closed before label and
            // color change.
            closeSlide(slides, buffer, label, color);
            SectionInfo info = parseHeader(line, colors);
            label = std::move(info.label);
            color = info.color;
        } else if (isChordLine(line)) {
            // The buffer stays open: a chord line between two lyric lines does not split their
            // slide.
            continue;
        } else {
            buffer.append(line.toString());
            // A stanza of three lines gives one slide of two lines and one of a single line.
            if (buffer.size() == 2)
                closeSlide(slides, buffer, label, color);
        }
    }
    closeSlide(slides, buffer, label, color);
    return slides;
}

QList<LyricsSlide> LyricsParser::parseWithReflow(const QString& text, const QList<int>& breaks,
                                                 const SectionColors& colors)
{
    QList<LyricsSlide> slides;
    if (QStringView(text).trimmed().isEmpty())
        return slides;

    struct LyricEntry
    {
        QString text;
        QString label;
        quint32 color;
    };
    std::vector<LyricEntry> entries;
    QString label;
    quint32 color = kNoSectionColor;
    for (QStringView raw : QStringView(text).tokenize(u'\n')) {
        const QStringView line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (isHeader(line)) {
            SectionInfo info = parseHeader(line, colors);
            label = std::move(info.label);
            color = info.color;
        } else if (!isChordLine(line)) {
            entries.push_back({line.toString(), label, color});
        }
    }
    if (entries.empty())
        return slides;

    std::vector<bool> startsSlide(entries.size(), false);
    startsSlide[0] = true;
    for (int index : breaks) {
        if (index >= 0 && std::size_t(index) < entries.size())
            startsSlide[std::size_t(index)] = true;
    }
    // Sections are told apart by label alone: two in a row with the same label run on as one
    // unless a break cuts them.
    for (std::size_t i = 1; i < entries.size(); ++i) {
        if (entries[i].label != entries[i - 1].label)
            startsSlide[i] = true;
    }

    QStringList buffer;
    QString currentLabel;
    quint32 currentColor = kNoSectionColor;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (startsSlide[i])
            closeSlide(slides, buffer, currentLabel, currentColor);
        // Label and colour come from the slide's first line, and are taken only after the slide
        // before it was closed with its own.
        if (startsSlide[i] || buffer.isEmpty()) {
            currentLabel = entries[i].label;
            currentColor = entries[i].color;
        }
        buffer.append(std::move(entries[i].text));
    }
    closeSlide(slides, buffer, currentLabel, currentColor);
    return slides;
}

} // namespace orbek
