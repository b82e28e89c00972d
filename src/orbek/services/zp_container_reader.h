#pragma once

#include "orbek/models/zp_file_data.h"
#include "orbek/services/document_error.h"

#include <QString>

namespace orbek {

// Reads a document container (a ZIP archive with a manifest, one JSON payload, an optional
// configuration part, pictures and media) or a legacy plain-JSON document, within bounds, so a
// damaged or hostile file cannot exhaust memory or the stack: the number of entries, the size of
// each JSON part, and what entries inflate to compared with their stored size are limited, and
// large entries are streamed to disk instead of being held in memory. Blocking; failures throw
// DocumentError.
class ZpContainerReader
{
public:
    struct Limits
    {
        qint64 maxEntries = 20000;
        qint64 maxJsonBytes = 256 * 1024 * 1024; // each JSON part, and a legacy document
        // Inflated : stored, for each entry and for the whole archive, once past the allowance
        // that any entry may have however small it is stored.
        qint64 maxRatio = 100;
        qint64 ratioAllowance = 64 * 1024 * 1024;
        // Pictures, media and other entries larger than this go to disk and are mapped from there.
        qint64 holdBytes = 1024 * 1024;
        QString spillFolder; // empty: the system's temporary folder
        // Pictures, media and other entries are not read, only listed as carried: for a save that
        // changes the JSON parts and copies everything else from this container as it is stored.
        bool carryBinaries = false;
    };

    static ZpFileData read(const QString& path, const Limits& limits);
    static ZpFileData read(const QString& path) { return read(path, Limits{}); }
};

} // namespace orbek
