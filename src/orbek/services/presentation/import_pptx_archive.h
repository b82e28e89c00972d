#pragma once

#include "orbek/utils/keynote_importer.h"

#include <QString>

#include <vector>

namespace orbek {

// Reads the slide parts of a PowerPoint file (a ZIP archive) within fixed bounds, so a damaged or
// hostile file cannot exhaust memory: the number of entries, the size of one slide part, the total
// of the slide parts read and what a part inflates to compared with its stored size are limited.
// Blocking; failures throw KeynoteImportError.
class ImportPptxArchive
{
public:
    struct Limits
    {
        qint64 maxEntries = 20000;
        qint64 maxPartBytes = 32 * 1024 * 1024;
        qint64 maxTotalBytes = 256 * 1024 * 1024;
        qint64 maxRatio = 100;                   // inflated : stored, once past ratioAllowance
        qint64 ratioAllowance = 4 * 1024 * 1024; // what any part may inflate to, however small it is stored
    };

    static std::vector<KeynoteImporter::SlidePart> readSlideParts(const QString& path, const Limits& limits);
    static std::vector<KeynoteImporter::SlidePart> readSlideParts(const QString& path)
    {
        return readSlideParts(path, Limits{});
    }

    // The note of a presentation file: its slide parts in slide order, one slide each.
    static KeynoteItem importPptx(const QString& path, const Limits& limits);
    static KeynoteItem importPptx(const QString& path) { return importPptx(path, Limits{}); }
};

} // namespace orbek
