#pragma once

#include "orbek/utils/section_colors.h"

#include <QList>
#include <QString>
#include <QStringView>

namespace orbek {

// One presentation slide cut from a song text: lyric lines only.
struct LyricsSlide
{
    QString id;    // "slide_" + position in the result, from 0
    QString text;  // trimmed lyric lines joined with "\n"
    QString label; // section label; empty before the first header
    quint32 color = 0xFF333333;

    bool operator==(const LyricsSlide&) const = default;
};

// A header line read: its label (brackets and colons removed, case kept) and the section colour.
struct SectionInfo
{
    QString label;
    quint32 color = SectionColors::kFallback;

    bool operator==(const SectionInfo&) const = default;
};

// Turns song text (headers such as "[Verse 1]" or "Chorus:", chord lines above lyric lines, blank
// lines between stanzas) into slides. Stateless; the section colours come from the table the
// caller passes (the program passes ArrangementService::instance().sectionColors()).
class LyricsParser
{
public:
    // Colour of lyric lines before the first header.
    static constexpr quint32 kNoSectionColor = 0xFF333333;

    // Cuts at every second lyric line, at blank lines and at headers.
    static QList<LyricsSlide> parse(const QString& text, const SectionColors& colors);

    // Cuts at the given lyric-line indices (trimmed non-empty lines that are neither headers nor
    // chord lines, counted from 0; others are ignored) and wherever the section changes. Blank lines
    // do not cut and a slide may hold any number of lines.
    static QList<LyricsSlide> parseWithReflow(const QString& text, const QList<int>& breaks,
                                              const SectionColors& colors);

    // "[anything]", or a section keyword alone or with a short suffix ("Verse 2", "chorus 2x",
    // "Pre-Chorus:", "Tag B"), any case.
    static bool isHeader(QStringView line);
    static SectionInfo parseHeader(QStringView line, const SectionColors& colors);

    // More than 60 % of the space-separated pieces look like chords ("G D/F# Em C", "A").
    // Headers and blank lines are not chord lines.
    static bool isChordLine(QStringView line);

    // The keyword test alone, on a line already trimmed and lower-cased; shared with ChordProcessor.
    static bool isKeywordHeader(QStringView lowerTrimmed);
    // One piece of a chord line: ^[A-Ga-g][#b]?(m|min|maj|dim|aug|sus|add)?[0-9]?(/[A-Ga-g][#b]?)?$
    static bool isChordToken(QStringView piece);
};

} // namespace orbek
