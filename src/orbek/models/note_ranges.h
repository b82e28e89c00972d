#pragma once

#include "common/json_read.h"

#include <QString>
#include <QtGlobal>

#include <optional>
#include <vector>

namespace orbek {

// A format over the note characters start <= i < end (UTF-16 code units of the note text).
struct FormatRange
{
    int start = 0;
    int end = 0;
    QString type; // "bold", "italic", "strikethrough" or "scripture"

    bool operator==(const FormatRange&) const = default;

    // {"s", "e", "t"}.
    Json toMap() const;
    // All three keys required: integers "s" and "e", string "t"; anything else is refused (none).
    static std::optional<FormatRange> fromMap(const Json& map);
};

// A stretch of the note tied to a slide of the same keynote item, drawn with the slide's colour.
// A slide id beginning with "bible_" marks a scripture highlight (a verse slide): it never grows
// and an edit inside it removes it.
struct SlideHighlight
{
    QString slideId;
    int start = 0;
    int end = 0;
    quint32 color = 0; // ARGB
    QString label;

    bool operator==(const SlideHighlight&) const = default;

    bool isScripture() const { return slideId.startsWith(QStringLiteral("bible_")); }

    // {"id", "s", "e", "c", "l"}.
    Json toMap() const;
    // Missing or null "id"/"l" read as "", missing or null "s"/"e"/"c" as 0. A value of the wrong
    // type is refused (none).
    static std::optional<SlideHighlight> fromMap(const Json& map);
    // The co-pilot's form: {"slideId", "start", "end", "color", "label"}.
    Json toCoPilotMap() const;
};

// The stored lists of a keynote item: entries that cannot be read are skipped (and logged).
std::vector<FormatRange> formatsFromMaps(const std::vector<Json>& maps);
std::vector<SlideHighlight> highlightsFromMaps(const std::vector<Json>& maps);
std::vector<Json> formatsToMaps(const std::vector<FormatRange>& formats);
std::vector<Json> highlightsToMaps(const std::vector<SlideHighlight>& highlights);

// One state of the note kept by its undo history.
struct NoteSnapshot
{
    QString text;
    std::vector<FormatRange> formats;
    std::vector<SlideHighlight> highlights;
    int cursor = 0;
};

} // namespace orbek
