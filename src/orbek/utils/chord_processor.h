#pragma once

#include <QList>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace orbek {

// One named part of a song text.
struct SongSection
{
    QString name;    // from the header, or "Section N" for text before the first header
    QString content; // the section's lines (chord lines included), trimmed as a whole

    bool operator==(const SongSection&) const = default;
};

// Chord work on song texts: chord-line test, transposition, display text, sections and key
// detection. Stateless. Notes written with flats (Db, Eb, Gb, Ab, Bb) stay in flats when moved;
// every other note moves in sharps, so Bb + 1 is B and B - 1 is A#.
class ChordProcessor
{
public:
    static constexpr std::array<QStringView, 12> kNotesSharp = {u"C",  u"C#", u"D",  u"D#", u"E",  u"F",
                                                                u"F#", u"G",  u"G#", u"A",  u"A#", u"B"};
    static constexpr std::array<QStringView, 12> kNotesFlat = {u"C",  u"Db", u"D",  u"Eb", u"E",  u"F",
                                                               u"Gb", u"G",  u"Ab", u"A",  u"Bb", u"B"};

    // 0..11 for an exact note name of either table; -1 otherwise ("Cb", "E#", "c", "Em").
    static int noteToIndex(QStringView note);

    // A line of mostly capital note letters once chord decorations are removed. Lines in square
    // brackets are not chord lines. This is a looser test than LyricsParser::isChordLine.
    static bool isChordLine(QStringView line);

    // Moves every chord of every chord line by n semitones; other lines stay as they are.
    static QString transposeContent(const QString& text, int semitones);

    // The text as a song sheet shows it: headers left out, chord lines left out or (transposed)
    // kept, every kept line followed by "\n".
    static QString transform(const QString& text, int semitones, bool showChords);

    // One section per header; text before the first header forms "Section 1". A blank text gives
    // no sections.
    static QList<SongSection> parseSections(const QString& text);

    // The most likely major key of the chords, spelled from the flat table; nullopt without chords.
    static std::optional<QString> detectKey(const QString& text);

    // Every chord of one line moved (roots and slash bass notes), everything else kept.
    static QString transposeChordLine(QStringView line, int semitones);

    static bool isSectionLine(QStringView line);
    // A keyword header such as "Verse 2" or "Chorus:"; a bracketed line is not a bare header.
    static bool isBareHeader(QStringView line);

private:
    // A view into the note tables, or the note itself when it is in neither.
    static QStringView transposeNote(QStringView note, int semitones);
};

} // namespace orbek
