#pragma once

#include "orbek/models/bible_model.h"

#include <QByteArray>

namespace orbek {

// Reads a Bible export: the text is repaired, decoded as JSON, the versions read, and every verse
// joined to its version. Pure: shares nothing, so it runs on a worker thread.
class BibleExportReader
{
public:
    // JSON nested deeper than this is refused before it is decoded.
    static constexpr int kMaxNesting = 256;

    // utf8 is the export's text. Throws (BibleDataError, JsonTypeError, JSON parse errors) on any
    // fault; nothing partial is returned.
    static BibleData parse(const QByteArray& utf8);

    // Joins verses to versions by the trimmed bibleId: an exact abbreviation first, else the first
    // version whose trimmed abbreviation starts with the key, else the first that is a prefix of the
    // key, else the first that contains it. Unmatched verses
    // are dropped; each distinct key is resolved once. Gives the number of matched verses.
    static qsizetype join(BibleData& data, QList<BibleVerse> verses, qsizetype* unmatched = nullptr);
};

} // namespace orbek
