#pragma once

#include "models/song.h"
#include "orbek/models/keynote_item.h"
#include "orbek/services/presentation/lineup_builder.h"

#include <QList>
#include <QString>

#include <optional>

namespace orbek {

// One row of the companion tab: a slide of the song item, or an instrumental section of the song
// that has no slide. Built anew on every build of the tab and never stored.
struct TunoraRouletteItem
{
    QString label;     // the slide's label, or the section's name
    quint32 color = 0; // the slide's colour, or the section colour of the name
    bool isInstrumental = false;
    QString content;               // instrumental rows: the section's text, transposed
    std::optional<int> slideIndex; // slide rows: the slide's index in the item

    bool operator==(const TunoraRouletteItem&) const = default;
};

// One line of a slide row in the chord roulette.
struct ChordRouletteLine
{
    enum class Kind
    {
        chord, // a chord line of the song, spaces kept so the chords stand over their syllables
        lyric, // a lyric line of the slide (or the slide's whole text when nothing was matched)
        blank, // "(blank)" for a slide without text
    };
    Kind kind = Kind::lyric;
    QString text;

    bool operator==(const ChordRouletteLine&) const = default;
};

// The companion tab's rows and chord lines: the song's sections (from its lyrics with chords)
// merged with the item's slides, and the song's chord lines matched to the lyric lines of a slide.
namespace CompanionRows {

// "intro", "interlude", "instrumental", "outro", "solo", "break", "ad lib", "turnaround", "vamp"
// as a prefix of the lower-cased label.
bool isInstrumentalLabel(const QString& label);

// The rows of a song item; transpose (all semitones) only changes instrumental rows' text. A
// local song found by the item's song id is written into the item's rawContent.
QList<TunoraRouletteItem> build(KeynoteItem& item, int transpose, const LineupBuilder::Sources& sources);

// Index of the first row that is not instrumental; 0 when there is none.
int firstSlideRow(const QList<TunoraRouletteItem>& rows);

// The song text used to place chords over a slide's lines (local song first for a "local_" id,
// then the cloud list, the item's own text, a local song of the same title; the last is written
// into the item's rawContent).
QString chordSongText(KeynoteItem& item, const LineupBuilder::Sources& sources);

// The lines of a slide row: the slide's lyric lines, each under the chord line of the song that
// belongs to it (when chordsEnabled). songText as from chordSongText.
QList<ChordRouletteLine> slideChordContent(const SlideData& slide, const QString& songText, int transpose,
                                           bool chordsEnabled);

// A song text split into lines once, transposed and with its section headers read, for placing
// chords over many slides of one song.
struct ChordSong
{
    QStringList lines;
    // Per line: the trimmed text of a "[...]" header, the lower-cased label of another header, or
    // nothing for a line that is no header.
    enum class Header
    {
        none,
        bracket,
        named,
    };
    QList<Header> headers;
    QStringList headerKeys;
    bool empty = true; // no song text
};
ChordSong prepareChordSong(const QString& songText, int transpose);
// As slideChordContent above, for a prepared song.
QList<ChordRouletteLine> slideChordContent(const SlideData& slide, const ChordSong& song, bool chordsEnabled);

// A lyric line for comparison: trimmed, lower-cased, quotes and , . - ! ? removed, runs of
// whitespace made one space.
QString normalizeLyric(const QString& line);

// Semitones from the song's written key to the key of the service, folded into -5..6; 0 when
// either is not an exact note name or the service key is unset or empty.
int keyTranspose(const std::optional<QString>& serviceKey, const QString& songKey);

// The cloud song of an item for the companion app: only for an item with a song id; the first
// song whose id equals it or whose title equals the item's name, ignoring case.
std::optional<models::Song> broadcastSong(const KeynoteItem& item, const QList<models::Song>& songs);

// The song card's record: with a song id as above; otherwise, or when that finds nothing, the
// first song whose title equals the item's name ignoring case.
std::optional<models::Song> cardSong(const KeynoteItem& item, const QList<models::Song>& songs);

} // namespace CompanionRows

} // namespace orbek
