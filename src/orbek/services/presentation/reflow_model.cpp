/*
 * Turns slides into a flat list of lines with one start flag each, lets the flags be edited, and
 * turns lines and flags back into slides or into break positions in the song text. The two vectors
 * run in parallel and have the same length. The first line and each section start are flagged on
 * construction, and toggle and the presets keep them so; grouping, slide building and break
 * counting rely on it.
 */
#include "orbek/services/presentation/reflow_model.h"

#include "orbek/utils/lyrics_parser.h"

#include <algorithm>

namespace orbek {

namespace {

// Goes by the prefix of the slide id alone, not by its content or type.
bool isTitleSlide(const SlideData& slide)
{
    return slide.id.startsWith(QStringLiteral("songtitle_")) || slide.id.startsWith(QStringLiteral("title_"));
}

// The lines the lyrics parser numbers its breaks over.
QStringList lyricLinesOf(const QString& content)
{
    QStringList lines;
    for (const QString& raw : content.split(QLatin1Char('\n'))) {
        // Trimmed as forItem trims its lines, because lyricBreaks compares the two for equality.
        const QString line = raw.trimmed();
        if (line.isEmpty() || LyricsParser::isHeader(line) || LyricsParser::isChordLine(line))
            continue;
        lines.append(line);
    }
    return lines;
}

} // namespace

ReflowModel ReflowModel::forItem(const KeynoteItem& item)
{
    std::vector<ReflowLine> lines;
    std::vector<bool> flags;
    for (const SlideData& slide : item.slides) {
        // Marks the first non-blank line of the slide, so leading blank lines do not lose the
        // slide start. A slide with blank lines only adds nothing and is gone after a reflow.
        bool first = true;
        for (const QString& piece : slide.content.split(QLatin1Char('\n'))) {
            const QString text = piece.trimmed();
            if (text.isEmpty())
                continue;
            lines.push_back({text, slide.label, slide.color, isTitleSlide(slide)});
            flags.push_back(first);
            first = false;
        }
    }
    ReflowModel model(std::move(lines), std::move(flags));
    return model;
}

ReflowModel::ReflowModel(std::vector<ReflowLine> lines, std::vector<bool> flags)
    : m_lines(std::move(lines)), m_flags(std::move(flags))
{
    // Missing flags count as false and surplus ones are cut off, so every line index is valid in
    // both vectors.
    m_flags.resize(m_lines.size(), false);
    for (int i = 0; i < int(m_lines.size()); ++i) {
        if (i == 0 || isSectionBoundary(i))
            m_flags[i] = true;
    }
}

bool ReflowModel::isSectionBoundary(int line) const
{
    return line > 0 && line < int(m_lines.size()) && m_lines[line].label != m_lines[line - 1].label;
}

bool ReflowModel::isLocked(int line) const
{
    return isSectionBoundary(line);
}

bool ReflowModel::toggle(int line)
{
    if (line <= 0 || line >= int(m_lines.size()) || isLocked(line))
        return false;
    m_flags[line] = !m_flags[line];
    return true;
}

// With 2 lines per slide, three "Verse" lines and two "Chorus" lines get the flags 1, 0, 1, 1, 0:
// the count begins again at "Chorus".
void ReflowModel::applyPreset(int linesPerSlide)
{
    if (linesPerSlide <= 0)
        return;
    std::fill(m_flags.begin(), m_flags.end(), false);
    QString current;
    int counter = 0;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].label != current) {
            m_flags[i] = true;
            current = m_lines[i].label;
            counter = 0;
        } else if (counter % linesPerSlide == 0) {
            m_flags[i] = true;
        }
        ++counter;
    }
}

void ReflowModel::applyPerSection()
{
    for (int i = 0; i < int(m_lines.size()); ++i)
        m_flags[i] = i == 0 || isSectionBoundary(i);
}

std::vector<ReflowModel::Group> ReflowModel::groups() const
{
    std::vector<Group> groups;
    for (int i = 0; i < int(m_lines.size()); ++i) {
        if (m_flags[i] || groups.empty())
            groups.push_back({i, 0, m_lines[i].label, m_lines[i].color});
        ++groups.back().count;
    }
    return groups;
}

QList<int> ReflowModel::breakIndices() const
{
    QList<int> breaks;
    for (int i = 0; i < int(m_flags.size()); ++i) {
        if (m_flags[i])
            breaks.append(i);
    }
    return breaks;
}

std::vector<SlideData> ReflowModel::buildSlides(const LineupBuilder::TextStyle& style) const
{
    std::vector<SlideData> slides;
    QStringList buffer;
    QString label;
    quint32 color = SlideData::defaultColor;
    // Ends the slide collected so far; does nothing on an empty buffer, as at the first line. The
    // number is taken before the slide is added, so the first is "slide_0" with the element
    // "lyric_slide_1".
    const auto close = [&] {
        if (buffer.isEmpty())
            return;
        const int n = int(slides.size());
        const QString content = buffer.join(QLatin1Char('\n'));
        slides.emplace_back(QStringLiteral("slide_%1").arg(n), content, label, color, QStringLiteral("song"), 0,
                            QString(),
                            std::vector<Json>{LineupBuilder::standardTextElement(
                                QStringLiteral("lyric_slide_%1").arg(n + 1), content, style)});
        buffer.clear();
    };
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_flags[i])
            close();
        // Label and color come from the slide's first line.
        if (m_flags[i] || buffer.isEmpty()) {
            label = m_lines[i].label;
            color = m_lines[i].color;
        }
        buffer.append(m_lines[i].text);
    }
    // No flag follows the last slide, so it is closed here.
    close();
    return slides;
}

QList<int> ReflowModel::lyricBreaks(const QString& songContent) const
{
    const QStringList lyrics = lyricLinesOf(songContent);
    // Each editor line's position among the lyric lines, in order; -1 when it has none.
    std::vector<int> mapped(m_lines.size(), -1);
    // The search only moves forward, so a repeated chorus line is matched to its next occurrence
    // and not to the first one again. A line that is not found leaves the position where it was.
    int next = 0;
    for (std::size_t i = 0; i < m_lines.size() && next < lyrics.size(); ++i) {
        if (m_lines[i].fromTitleSlide)
            continue;
        const qsizetype found = lyrics.indexOf(m_lines[i].text, next);
        if (found < 0)
            continue;
        mapped[i] = int(found);
        next = int(found) + 1;
    }

    QList<int> breaks;
    int lastFound = -1; // the lyric line of the last editor line found so far
    bool anyFound = false;
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        // With a title line followed by A, B, C, D, and slides starting at the title, A and C, the
        // mapped positions are -1, 0, 1, 2, 3. The title gives lastFound + 1 = 0, A gives 0 and C
        // gives 2; without the duplicate the result is 0, 2.
        if (m_flags[i])
            breaks.append(mapped[i] >= 0 ? mapped[i] : lastFound + 1);
        if (mapped[i] >= 0) {
            lastFound = mapped[i];
            anyFound = true;
        }
    }
    if (!anyFound)
        return {};
    // A slide that starts after the last lyric line starts nowhere.
    breaks.removeIf([&](int line) { return line >= lyrics.size(); });
    if (breaks.isEmpty())
        return {};
    std::sort(breaks.begin(), breaks.end());
    breaks.erase(std::unique(breaks.begin(), breaks.end()), breaks.end());
    // The first slide has to start at the first lyric line, even when the first match lies further
    // down.
    if (breaks.first() != 0)
        breaks.prepend(0);
    return breaks;
}

} // namespace orbek
