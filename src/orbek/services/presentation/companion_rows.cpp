/*
 * Merges a song's sections with the slides of a keynote item into rows, and sets the song's chord
 * lines above the lyric lines of a slide. build and chordSongText each find the song text by their
 * own order of sources, and both may write a local song's content into the item's rawContent,
 * which later calls then see. For chords the text goes through prepareChordSong once, then
 * slideChordContent picks the best block of lines, cuts it into chord and lyric pairs and matches
 * those to the slide. The remaining functions look up song records by id or title and work out the
 * shift between two keys.
 */
#include "orbek/services/presentation/companion_rows.h"

#include "orbek/utils/chord_processor.h"
#include "orbek/utils/lyrics_parser.h"

#include <QHash>
#include <QSet>

#include <cmath>

namespace orbek::CompanionRows {

namespace {

bool sameTitle(const QString& a, const QString& b)
{
    return a.toLower() == b.toLower();
}

// One pass tests both conditions on each song, so list order decides: a title match at position 0
// wins over an id match at position 3.
std::optional<models::Song> findByIdOrTitle(const QString& id, const QString& name, const QList<models::Song>& songs)
{
    for (const models::Song& song : songs)
        if (song.id == id || sameTitle(song.title, name))
            return song;
    return std::nullopt;
}

TunoraRouletteItem slideRow(const SlideData& slide, int index)
{
    // The initialisers are positional and must follow the field order of TunoraRouletteItem.
    // Content stays empty because slide rows are reached through their index.
    return {slide.label, slide.color, false, QString(), index};
}

QList<TunoraRouletteItem> plainRows(const KeynoteItem& item)
{
    QList<TunoraRouletteItem> rows;
    rows.reserve(qsizetype(item.slides.size()));
    for (size_t i = 0; i < item.slides.size(); ++i)
        rows.append(slideRow(item.slides[i], int(i)));
    return rows;
}

// A line counts as chords when either detector accepts it. Pairing uses this wider test, while
// build asks ChordProcessor alone.
bool isAnyChordLine(QStringView trimmed)
{
    return ChordProcessor::isChordLine(trimmed) || LyricsParser::isChordLine(trimmed);
}

bool isBracketHeader(QStringView trimmed)
{
    return trimmed.startsWith(u'[') && trimmed.endsWith(u']');
}

// One lyric line of the song with the chord line directly above it, if there is one.
struct Pair
{
    // Kept untrimmed, because the leading spaces hold each chord over its syllable.
    std::optional<QString> chord;
    QString lyric; // normalised
    QString shown; // trimmed, as output
};

// Only the line directly above a lyric is looked at. A blank line between the two leaves the lyric
// without chords, and of two stacked chord lines only the lower one is used.
QList<Pair> pairsOf(const QStringList& block)
{
    QList<Pair> pairs;
    for (qsizetype i = 0; i < block.size(); ++i) {
        const QString trimmed = block[i].trimmed();
        if (trimmed.isEmpty() || isAnyChordLine(trimmed))
            continue;
        Pair pair{std::nullopt, normalizeLyric(trimmed), trimmed};
        if (i > 0) {
            const QString above = block[i - 1];
            // Trimmed for the test only; the raw line is what gets stored.
            const QString aboveTrimmed = above.trimmed();
            if (!aboveTrimmed.isEmpty() && isAnyChordLine(aboveTrimmed))
                pair.chord = above;
        }
        pairs.append(pair);
    }
    return pairs;
}

QList<ChordRouletteLine> plainDisplay(const SlideData& slide)
{
    if (slide.content.isEmpty())
        return {{ChordRouletteLine::Kind::blank, QStringLiteral("(blank)")}};
    return {{ChordRouletteLine::Kind::lyric, slide.content}};
}

// Words of one character are dropped, as are the empty pieces split can give, so they never count
// towards an overlap. Repeated words stay in the list.
QStringList wordsOf(const QString& normalized)
{
    QStringList words;
    for (const QString& w : normalized.split(u' '))
        if (w.size() >= 2)
            words.append(w);
    return words;
}

} // namespace

// A plain prefix test, so numbered labels such as "Intro 2" match, and so does a longer word such
// as "Breakdown".
bool isInstrumentalLabel(const QString& label)
{
    static const QStringList prefixes = {"intro", "interlude", "instrumental", "outro", "solo",
                                         "break", "ad lib",    "turnaround",   "vamp"};
    const QString lower = label.toLower();
    for (const QString& prefix : prefixes)
        if (lower.startsWith(prefix))
            return true;
    return false;
}

// Rows come in three groups: title slides, then the song's sections in song order with their share
// of slides, then the slides no section claimed. Each slide lands in exactly one row, whatever its
// label.
QList<TunoraRouletteItem> build(KeynoteItem& item, int transpose, const LineupBuilder::Sources& sources)
{
    if (item.slides.empty())
        return {};

    // The item's own text comes first, then the cloud list, then the local lookup. A cloud match
    // ends the search even when its content is empty. Only local content is stored in the item, so
    // the next build starts from it.
    QString songText = item.rawContent;
    if (songText.isEmpty() && item.songId) {
        if (auto song = findByIdOrTitle(*item.songId, item.name, sources.cloudSongs)) {
            songText = song->content;
        } else if (sources.localSongById) {
            if (auto local = sources.localSongById(*item.songId)) {
                songText = local->content;
                item.rawContent = local->content;
            }
        }
    }
    if (songText.isEmpty())
        return plainRows(item);
    const QList<SongSection> sections = ChordProcessor::parseSections(songText);
    if (sections.isEmpty())
        return plainRows(item);

    // Slides by label, in slide order.
    QHash<QString, QList<int>> groups;
    // Indexes are appended in ascending order; the sharing below relies on that to hand out slides
    // from front to back.
    for (size_t i = 0; i < item.slides.size(); ++i)
        groups[item.slides[i].label].append(int(i));
    QHash<QString, int> consumed;
    QHash<QString, int> seen;
    QHash<QString, int> occurrences;
    // Counted up front because the share of a section depends on how many sections of the same
    // name are still to come.
    for (const SongSection& section : sections)
        ++occurrences[section.name];

    QList<TunoraRouletteItem> rows;
    QSet<int> placed;
    const QString titleLabel = QStringLiteral("\u266A Title");
    // Title slides go first wherever they stand in the item. Marking them consumed keeps a section
    // of the same name from placing them again.
    if (const auto it = groups.constFind(titleLabel); it != groups.cend()) {
        for (int index : *it) {
            rows.append(slideRow(item.slides[size_t(index)], index));
            placed.insert(index);
        }
        consumed[titleLabel] = int(it->size());
    }

    for (const SongSection& section : sections) {
        const auto group = groups.constFind(section.name);
        // A section without slides gets a row only if it has no lyrics to sing or an instrumental
        // label. An ordinary verse without a slide is left out.
        if (group == groups.cend()) {
            QStringList lines;
            for (const QString& line : section.content.split(u'\n'))
                if (!line.trimmed().isEmpty())
                    lines.append(line);
            // Starts true and stays true for a section without lines; one line that is not chords
            // turns it false.
            bool allChords = true;
            for (const QString& line : lines)
                allChords = allChords && ChordProcessor::isChordLine(line.trimmed());
            if (lines.isEmpty() || allChords || isInstrumentalLabel(section.name)) {
                const QString content = transpose != 0 && !section.content.isEmpty()
                                            ? ChordProcessor::transposeContent(section.content, transpose)
                                            : section.content;
                rows.append({section.name, sources.colors.colorFor(section.name), true, content, std::nullopt});
            }
            continue;
        }
        const int size = int(group->size());
        // This reference points into consumed and stays valid because nothing else is inserted
        // there before it is written back below.
        int& used = consumed[section.name];
        const int remaining = size - used;
        if (remaining == 0)
            continue;
        int& seenCount = seen[section.name];
        const int left = occurrences.value(section.name) - seenCount;
        // Divides the remaining slides over the remaining sections of this name, rounding up so
        // that earlier ones get the extra slide. With 5 slides and 2 choruses the first takes (5 +
        // 2 - 1) / 2 = 3 and the second (2 + 1 - 1) / 1 = 2. With 2 slides and 3 choruses the
        // first two take one each and the third adds no row.
        const int take = left > 0 ? (remaining + left - 1) / left : remaining;
        const int end = std::min(used + take, size);
        for (int k = used; k < end; ++k) {
            const int index = (*group)[k];
            rows.append(slideRow(item.slides[size_t(index)], index));
            placed.insert(index);
        }
        used = end;
        ++seenCount;
    }

    // Slides whose label names no section of the song would be lost without this pass. They follow
    // at the end in slide order.
    for (size_t i = 0; i < item.slides.size(); ++i)
        if (!placed.contains(int(i)))
            rows.append(slideRow(item.slides[i], int(i)));
    if (rows.isEmpty())
        return plainRows(item);
    return rows;
}

int firstSlideRow(const QList<TunoraRouletteItem>& rows)
{
    for (qsizetype i = 0; i < rows.size(); ++i)
        if (!rows[i].isInstrumental)
            return int(i);
    return 0;
}

// Each source is tried only while the text is still empty, so a song found with empty content does
// not stop the search. Only the last step, the title search in local songs, changes the item.
QString chordSongText(KeynoteItem& item, const LineupBuilder::Sources& sources)
{
    // Without a song id nothing is looked up, not even by title, and the result may be empty.
    if (!item.songId)
        return item.rawContent;
    const QString& songId = *item.songId;
    QString text;
    if (songId.startsWith(QStringLiteral("local_")) && sources.localSongById)
        if (auto local = sources.localSongById(songId))
            text = local->content;
    if (text.isEmpty())
        if (auto song = findByIdOrTitle(songId, item.name, sources.cloudSongs))
            text = song->content;
    if (text.isEmpty())
        text = item.rawContent;
    if (text.isEmpty()) {
        for (const LocalSong& local : sources.localSongs) {
            if (sameTitle(local.title, item.name)) {
                text = local.content;
                item.rawContent = local.content;
                break;
            }
        }
    }
    return text;
}

// Removed characters leave no gap, so "don't" becomes "dont" and "well-known" becomes "wellknown".
// They don't end a run of spaces either, so "love - joy" becomes "love joy".
QString normalizeLyric(const QString& line)
{
    static const QString removed = QStringLiteral("'`\u2018\u2019\u201C\u201D,.-!?");
    const QString lower = line.trimmed().toLower();
    QString out;
    out.reserve(lower.size());
    bool inSpace = false;
    for (const QChar c : lower) {
        if (removed.contains(c))
            continue;
        if (c.isSpace()) {
            if (!inSpace)
                out += u' ';
            inSpace = true;
            continue;
        }
        inSpace = false;
        out += c;
    }
    return out;
}

// Fills lines, headers and headerKeys in step, one entry each per line, because slideChordContent
// reads all three with the same index. An empty text returns with the lists empty and the flag
// set.
ChordSong prepareChordSong(const QString& songText, int transpose)
{
    ChordSong song;
    song.empty = songText.isEmpty();
    if (song.empty)
        return song;
    const QString text = transpose != 0 ? ChordProcessor::transposeContent(songText, transpose) : songText;
    song.lines = text.split(u'\n');
    song.headers.reserve(song.lines.size());
    song.headerKeys.reserve(song.lines.size());
    for (const QString& line : song.lines) {
        const QString trimmed = line.trimmed();
        // Tested before LyricsParser so that a bracket header keeps its brackets and its case as
        // the key. It then matches a slide label only exactly, while named headers are compared in
        // lower case.
        if (isBracketHeader(trimmed)) {
            song.headers.append(ChordSong::Header::bracket);
            song.headerKeys.append(trimmed);
        } else if (LyricsParser::isHeader(line)) {
            song.headers.append(ChordSong::Header::named);
            song.headerKeys.append(
                LyricsParser::parseHeader(line, SectionColors::defaults()).label.trimmed().toLower());
        } else {
            song.headers.append(ChordSong::Header::none);
            song.headerKeys.append(QString());
        }
    }
    return song;
}

QList<ChordRouletteLine> slideChordContent(const SlideData& slide, const QString& songText, int transpose,
                                           bool chordsEnabled)
{
    // Checked before the song is prepared, so a title slide costs no parsing. An empty title slide
    // gives no lines at all, where other empty slides show "(blank)".
    if (slide.label.startsWith(u'\u266A') || slide.label.compare(QStringLiteral("title"), Qt::CaseInsensitive) == 0)
        return slide.content.isEmpty() ? QList<ChordRouletteLine>() : plainDisplay(slide);
    if (songText.isEmpty() || slide.label.isEmpty())
        return plainDisplay(slide);
    return slideChordContent(slide, prepareChordSong(songText, transpose), chordsEnabled);
}

// Works in three steps: collect the song blocks that could belong to the slide, choose the block
// whose lyrics fit best, then match that block's pairs to the slide line by line.
QList<ChordRouletteLine> slideChordContent(const SlideData& slide, const ChordSong& song, bool chordsEnabled)
{
    if (slide.label.startsWith(u'\u266A') || slide.label.compare(QStringLiteral("title"), Qt::CaseInsensitive) == 0)
        return slide.content.isEmpty() ? QList<ChordRouletteLine>() : plainDisplay(slide);
    if (song.empty || slide.label.isEmpty())
        return plainDisplay(slide);

    // Blocks of the slide's section.
    const QString bracketLabel = QLatin1Char('[') + slide.label + QLatin1Char(']');
    const QString wantedName = slide.label.trimmed().toLower();
    QList<QStringList> blocks;
    bool open = false;
    bool anyMatch = false;
    for (qsizetype i = 0; i < song.lines.size(); ++i) {
        const ChordSong::Header header = song.headers[i];
        if (header != ChordSong::Header::none) {
            // Each header decides anew, so one that doesn't match closes the current block. Every
            // matching header starts its own block, and a chorus written out twice gives two
            // candidates.
            open = song.headerKeys[i] == (header == ChordSong::Header::bracket ? bracketLabel : wantedName);
            if (open) {
                blocks.append(QStringList());
                anyMatch = true;
            }
            continue;
        }
        if (open)
            blocks.last().append(song.lines[i]);
    }
    // When no header names this slide, all lines that are not headers form one block, so chords
    // can still be found by the words alone.
    if (!anyMatch) {
        QStringList outside;
        for (qsizetype i = 0; i < song.lines.size(); ++i)
            if (song.headers[i] == ChordSong::Header::none)
                outside.append(song.lines[i]);
        if (!outside.isEmpty())
            blocks.append(outside);
    }

    QStringList slideLines;
    for (const QString& line : slide.content.split(u'\n')) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            slideLines.append(trimmed);
    }
    if (blocks.isEmpty() || slideLines.isEmpty())
        return plainDisplay(slide);

    QStringList normalizedSlide;
    for (const QString& line : slideLines)
        normalizedSlide.append(normalizeLyric(line));

    // The block whose lyric lines meet the slide's best; the earlier one on a tie.
    QList<Pair> chosen;
    // Starts below zero so that the first block is chosen even when nothing in it matches.
    int bestScore = -1;
    for (const QStringList& block : blocks) {
        const QList<Pair> pairs = pairsOf(block);
        QList<bool> used(pairs.size(), false);
        int score = 0;
        // Each slide line takes the first free pair that fits, so one song line can't score twice.
        // One equal line and one that merely contains the other give 100 + 50 = 150.
        for (const QString& c : normalizedSlide) {
            for (qsizetype p = 0; p < pairs.size(); ++p) {
                if (used[p])
                    continue;
                const QString& f = pairs[p].lyric;
                if (f == c) {
                    score += 100;
                } else if (f.contains(c) || c.contains(f)) {
                    score += 50;
                } else {
                    continue;
                }
                used[p] = true;
                break;
            }
        }
        if (score > bestScore) {
            bestScore = score;
            chosen = pairs;
        }
    }

    QList<ChordRouletteLine> out;
    QList<bool> used(chosen.size(), false);
    for (qsizetype i = 0; i < slideLines.size(); ++i) {
        const QString& c = normalizedSlide[i];
        const QStringList wordList = wordsOf(c);
        const QSet<QString> words(wordList.cbegin(), wordList.cend());
        // At least 40 percent of the slide line's distinct words must be shared, rounded up: 6
        // words need ceil(2.4) = 3.
        const int needed = int(std::ceil(0.4 * double(words.size())));
        qsizetype best = -1;
        int bestPairScore = 0;
        for (qsizetype p = 0; p < chosen.size(); ++p) {
            if (used[p])
                continue;
            const QString& f = chosen[p].lyric;
            if (f == c) {
                best = p;
                break;
            }
            if (f.contains(c) || c.contains(f)) {
                // 500 ranks containment above ordinary word overlaps. The first such pair is kept,
                // and the search goes on only because an equal line may still follow.
                if (bestPairScore < 500) {
                    best = p;
                    bestPairScore = 500;
                }
                continue;
            }
            int overlap = 0;
            for (const QString& w : wordsOf(f))
                if (words.contains(w))
                    ++overlap;
            // The strict comparison keeps the earlier pair on a tie, and it refuses an overlap of
            // 0 even when needed is 0.
            if (overlap > bestPairScore && overlap >= needed) {
                best = p;
                bestPairScore = overlap;
            }
        }
        // A pair is spent once matched, with or without chords, so a line repeated on the slide
        // moves on to the next copy in the song.
        if (best >= 0) {
            used[best] = true;
            if (chosen[best].chord && chordsEnabled)
                out.append({ChordRouletteLine::Kind::chord, *chosen[best].chord});
        }
        out.append({ChordRouletteLine::Kind::lyric, slideLines[i]});
    }
    return out;
}

int keyTranspose(const std::optional<QString>& serviceKey, const QString& songKey)
{
    if (!serviceKey || serviceKey->isEmpty() || songKey.isEmpty())
        return 0;
    const int a = ChordProcessor::noteToIndex(*serviceKey);
    const int b = ChordProcessor::noteToIndex(songKey);
    if (a < 0 || b < 0)
        return 0;
    // The inner remainder can be negative in C++, hence the added 12. Indexes 1 and 10 give -9,
    // then 3; indexes 10 and 1 give 9, which folds to -3. A distance of 6 stays 6.
    int d = ((a - b) % 12 + 12) % 12;
    if (d > 6)
        d -= 12;
    return d;
}

std::optional<models::Song> broadcastSong(const KeynoteItem& item, const QList<models::Song>& songs)
{
    if (!item.songId)
        return std::nullopt;
    return findByIdOrTitle(*item.songId, item.name, songs);
}

std::optional<models::Song> cardSong(const KeynoteItem& item, const QList<models::Song>& songs)
{
    if (item.songId)
        if (auto song = findByIdOrTitle(*item.songId, item.name, songs))
            return song;
    // Matters for items without a song id, since the search above has already compared titles for
    // the others.
    for (const models::Song& song : songs)
        if (sameTitle(song.title, item.name))
            return song;
    return std::nullopt;
}

} // namespace orbek::CompanionRows
