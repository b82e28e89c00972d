#pragma once

#include "orbek/models/keynote_item.h"
#include "orbek/services/presentation/lineup_builder.h"

#include <QList>
#include <QString>

#include <vector>

namespace orbek {

// One lyric line of the reflow editor, with the slide it came from.
struct ReflowLine
{
    QString text;  // trimmed
    QString label; // the label of its slide (its section)
    quint32 color = SlideData::defaultColor;
    bool fromTitleSlide = false; // the "♪ Title" slide at the head of a lineup song

    bool operator==(const ReflowLine&) const = default;
};

// The reflow editor's state: a song item's lines and, per line, whether a slide starts there.
// Section boundaries (a line whose label differs from the line before) always start a slide.
class ReflowModel
{
public:
    struct Group
    {
        int first = 0;
        int count = 0;
        QString label;
        quint32 color = SlideData::defaultColor;
    };

    // Every non-empty line of every slide, in order; slides start where the item's slides did.
    static ReflowModel forItem(const KeynoteItem& item);
    ReflowModel(std::vector<ReflowLine> lines, std::vector<bool> flags);

    const std::vector<ReflowLine>& lines() const { return m_lines; }
    const std::vector<bool>& flags() const { return m_flags; }
    bool isEmpty() const { return m_lines.empty(); }

    bool isSectionBoundary(int line) const;
    // The divider above the line cannot be tapped: a section starts there.
    bool isLocked(int line) const;
    bool startsGroup(int line) const { return line >= 0 && line < int(m_flags.size()) && m_flags[line]; }
    // Splits the group at the line, or merges it into the group before. False when locked.
    bool toggle(int line);
    // A slide every n lines within each section, and at every section start.
    void applyPreset(int linesPerSlide);
    // One slide per section.
    void applyPerSection();

    std::vector<Group> groups() const;
    // The lines that start a slide, increasing, beginning with 0.
    QList<int> breakIndices() const;

    // The item's new slides: "slide_<n>", type "song", one full-artboard text element
    // "lyric_slide_<n+1>" each.
    std::vector<SlideData> buildSlides(const LineupBuilder::TextStyle& style) const;

    // The slide starts counted over the song's lyric lines (the lines the lyrics parser keeps), so
    // that cutting the song text at them gives these slides again. Lines of a title slide are no
    // lyric lines; a slide that starts at a line not found among them (edited on the artboard)
    // starts right after the last lyric line found before it. Empty when no line is found.
    QList<int> lyricBreaks(const QString& songContent) const;

private:
    std::vector<ReflowLine> m_lines;
    std::vector<bool> m_flags;
};

} // namespace orbek
