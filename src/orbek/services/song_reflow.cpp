/*
 * Turns song text into the reflow editor's starting state. linesOf() filters the text into lyric
 * lines, initialFlags() makes one flag for each of them, and modelFor() hands both to the model. A
 * stored index is a position in the filtered list, so changing which lines are dropped would move
 * the stored slide starts.
 */
#include "orbek/services/song_reflow.h"

#include "orbek/utils/lyrics_parser.h"

namespace orbek::song_reflow {

namespace {

// The slide starts the editor opens with: the stored ones (indices outside the list ignored) or, with
// none stored, every second line of each section. The model itself adds every section start.
std::vector<bool> initialFlags(const std::vector<ReflowLine>& lines, const std::optional<QList<int>>& stored)
{
    std::vector<bool> flags(lines.size(), false);
    if (stored) {
        for (int index : *stored) {
            if (index >= 0 && index < int(lines.size()))
                flags[std::size_t(index)] = true;
        }
        // An empty stored list also returns here: it means no extra starts and does not bring back
        // the every-second-line default.
        return flags;
    }
    QString current;
    int counter = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].label != current) {
            current = lines[i].label;
            counter = 0;
        }
        // Three Verse lines (0 to 2) and two Chorus lines (3 and 4) give starts at 0, 2 and 3: the
        // counter restarts with the label.
        flags[i] = counter % 2 == 0;
        ++counter;
    }
    return flags;
}

} // namespace

std::vector<ReflowLine> linesOf(const QString& content, const SectionColors& colors)
{
    std::vector<ReflowLine> lines;
    QString label;
    quint32 color = LyricsParser::kNoSectionColor;
    for (const QString& raw : content.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty())
            continue;
        if (LyricsParser::isHeader(line)) {
            const SectionInfo info = LyricsParser::parseHeader(line, colors);
            label = info.label;
            color = info.color;
            continue;
        }
        if (LyricsParser::isChordLine(line))
            continue;
        lines.push_back({line, label, color, false});
    }
    return lines;
}

ReflowModel modelFor(const QString& content, const std::optional<QList<int>>& stored, const SectionColors& colors)
{
    std::vector<ReflowLine> lines = linesOf(content, colors);
    std::vector<bool> flags = initialFlags(lines, stored);
    return ReflowModel(std::move(lines), std::move(flags));
}

} // namespace orbek::song_reflow
