#pragma once

#include "orbek/models/zp_file_data.h"
#include "orbek/services/presentation/document_settings.h"

#include <QString>

#include <optional>

namespace orbek {

// The file work of a presentation tab. Everything here blocks on disk: run it on a worker
// thread. Failures throw DocumentError (or the JSON errors of a payload of the wrong form).
namespace keynote_document_io {

// Reads the document and, when it embeds images or media, extracts them into ".zp_temp" beside
// it and points the stored references at the extracted files. None when the file is missing.
std::optional<ZpFileData> load(const QString& path);

// The folder load() extracts a document's embedded files into.
QString extractionFolder(const QString& path);

// Points references to files that load() extracted from this container back at the container's
// own entries, so a save neither depends on the extraction folder nor reads those files again.
void restoreEmbeddedReferences(ZpFileData& data, const QString& path);

// What a keynotes save writes.
struct KeynotesSave
{
    Json keynotes;
    DocumentTheme theme;
    DocumentMetadata metadata;
    bool notes = false;
};

struct KeynotesSaveResult
{
    bool written = false;
    std::optional<QString> newPath; // set when a legacy extension was migrated
    // Set when the legacy extension could not move because a file already has the new name: the
    // document was written under its old name and the message says why.
    std::optional<QString> problem;
};

// Reads the container afresh, sets keynotes, theme and metadata, embeds the referenced images and
// media and writes it whole (legacy extensions move to the new one). A missing file is not
// recreated: nothing is written. A notes document keeps its config part and "themeSettings" as
// stored: a notes tab does not read them.
KeynotesSaveResult saveKeynotes(const QString& path, const KeynotesSave& save);

struct MetadataSave
{
    Json keynotes;
    DocumentMetadata metadata;
    bool notes = false;
};

struct MetadataSaveResult
{
    std::optional<QString> renamedTo;
    // Why the file kept its name although the title asks for another (the name is taken, or the
    // title cannot be a file name).
    std::optional<QString> renameRefused;
};

// Rewrites metadata and keynotes, keeping the stored type, config part and entries; then renames
// the file to the trimmed title when that name is free (an existing file is never replaced).
MetadataSaveResult saveMetadata(const QString& path, const MetadataSave& save);

// The path a document gets when renamed to `title` (trimmed): same folder and extension. None
// when the title is empty or already the file's name.
std::optional<QString> renameTarget(const QString& path, const QString& title);

} // namespace keynote_document_io
} // namespace orbek
