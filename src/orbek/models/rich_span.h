#pragma once

#include "common/json_read.h"
#include "orbek/models/map_reader.h"

#include <QtGlobal>

#include <optional>

namespace orbek {

// A bold, italic, underline or colour override over the characters start <= position < end of a
// text element. Positions count UTF-16 code units (as QString does). An override left empty
// inherits the element's own value; false is a real override (turns the property off).
struct RichSpan
{
    qint64 start = 0;
    qint64 end = 0;
    std::optional<bool> bold;
    std::optional<bool> italic;
    std::optional<bool> underline;
    std::optional<quint32> color; // ARGB

    // Span map: s, e, then b, i, u, c each only when set.
    Json toMap() const;
    // Missing or null s/e read as 0, missing overrides as none. Throws JsonTypeError when the value
    // is not an object or a key holds the wrong type (s, e, c integers; b, i, u booleans).
    static RichSpan fromMap(const Json& map);
    // The outputs' reading of a span map: never throws; a value of the wrong kind reads as missing.
    static RichSpan fromMapLenient(const Json& map);
    RichSpan copy() const { return *this; }

    bool covers(qint64 position) const { return start <= position && position < end; }
    bool overridesNothing() const { return !bold && !italic && !underline && !color; }
    bool sameOverrides(const RichSpan& other) const
    {
        return bold == other.bold && italic == other.italic && underline == other.underline && color == other.color;
    }

    bool operator==(const RichSpan&) const = default;

private:
    static RichSpan read(const MapReader& reader);
};

} // namespace orbek
