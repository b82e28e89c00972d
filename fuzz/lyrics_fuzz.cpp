// Song text through the lyrics parser and the chord processor. Any text is valid input; aborts on a
// crash, a sanitizer report or a broken invariant.
#include "orbek/utils/chord_processor.h"
#include "orbek/utils/lyrics_parser.h"

#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace orbek;

namespace {

void check(bool ok, const char* what)
{
    if (!ok) {
        std::fprintf(stderr, "broken invariant: %s\n", what);
        std::abort();
    }
}

void checkIds(const QList<LyricsSlide>& slides)
{
    // Ids must match list positions, so a skipped, repeated or reordered number fails at the first
    // slide it touches.
    for (qsizetype i = 0; i < slides.size(); ++i)
        check(slides[i].id == QStringLiteral("slide_%1").arg(i), "slide ids run from slide_0 without gaps");
}

QStringList lyricLines(const QList<LyricsSlide>& slides)
{
    // Joining the lines of all slides hides where the cuts fall, so two different cuttings of one
    // text can be compared.
    QStringList lines;
    for (const LyricsSlide& slide : slides)
        lines += slide.text.split(u'\n');
    return lines;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // Gives -11 to 11: byte 0 becomes -11, 11 becomes 0, 22 becomes 11, and 23 starts again at
    // -11.
    const int semitones = int(data[0] % 23) - 11;
    // Gives a step of 1 to 5. A byte of 7 gives 3, so the breaks below are 0, 3, 6 and so on up to
    // 63.
    const int breakStep = 1 + data[1] % 5;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));
    const SectionColors colors({{"Verse", 0xFF2196F3}, {"Chorus", 0xFFE91E8A}, {"", 0xFF000000}});

    // Both cuttings see the same lyric lines, in the same order.
    const QList<LyricsSlide> slides = LyricsParser::parse(text, colors);
    checkIds(slides);
    for (const LyricsSlide& slide : slides) {
        const QStringList lines = slide.text.split(u'\n');
        check(lines.size() == 1 || lines.size() == 2, "parse gives one or two lines per slide");
        for (const QString& line : lines) {
            check(!line.isEmpty() && line == line.trimmed(), "slide lines are trimmed and not empty");
            check(!LyricsParser::isHeader(line) && !LyricsParser::isChordLine(line), "slides hold lyric lines only");
        }
    }
    QList<int> breaks;
    for (int i = 0; i < 64; i += breakStep)
        breaks.append(i);
    // A negative break, like those past the end of a short text, must neither lose nor repeat a
    // lyric line.
    breaks.append(-1);
    const QList<LyricsSlide> reflowed = LyricsParser::parseWithReflow(text, breaks, colors);
    checkIds(reflowed);
    check(lyricLines(reflowed) == lyricLines(slides), "parse and parseWithReflow keep the same lyric lines");
    const QList<LyricsSlide> unbroken = LyricsParser::parseWithReflow(text, {}, colors);
    // With no breaks given, two neighbouring slides with the same label would mean a cut inside
    // one section.
    for (qsizetype i = 1; i < unbroken.size(); ++i)
        check(unbroken[i].label != unbroken[i - 1].label, "without breaks only a new section cuts");

    // Transposition moves chord lines only, keeps their kind and the line count.
    check(ChordProcessor::transposeContent(text, 0) == text, "transposing by 0 changes nothing");
    // A full octave must return the exact text, so even the spelling of a note may not change,
    // such as Bb to A#.
    check(ChordProcessor::transposeContent(text, 12) == text, "transposing by 12 changes nothing");
    const QStringList before = text.split(u'\n');
    const QStringList after = ChordProcessor::transposeContent(text, semitones).split(u'\n');
    // This has to come before the loop, which uses the line numbers of the old text to index the
    // new one.
    check(before.size() == after.size(), "transposing keeps the line count");
    bool anyChordLine = false;
    for (qsizetype i = 0; i < before.size(); ++i) {
        const bool chord = ChordProcessor::isChordLine(before[i]);
        anyChordLine = anyChordLine || chord;
        // If a transposed line were no longer recognised as chords, a second transposition would
        // pass it over.
        check(chord == ChordProcessor::isChordLine(after[i]), "a chord line stays a chord line");
        if (!chord)
            check(before[i] == after[i], "other lines are left alone");
    }

    const std::optional<QString> key = ChordProcessor::detectKey(text);
    // Both directions matter: lyrics without chords must give no key, and a single chord line is
    // enough to require one.
    check(key.has_value() == anyChordLine, "a key exactly when there are chord lines");
    if (key)
        check(ChordProcessor::noteToIndex(*key) >= 0 && !key->contains(u'#'), "keys come from the flat table");

    // Holds for empty sections too, since an empty string is its own trimmed form.
    for (const SongSection& section : ChordProcessor::parseSections(text))
        check(section.content == section.content.trimmed(), "section content is trimmed");
    (void)ChordProcessor::transform(text, semitones, data[1] & 1);
    return 0;
}
