#pragma once

#include "orbek/models/keynotes_json.h"
#include "orbek/models/zp_file_data.h"

#include <QString>

#include <optional>

namespace orbek {

// A document as a tab opens it: the container read (its embedded files extracted) and its stored
// keynotes already turned into folders, items and slides. Made on a worker thread, so a large
// service costs the UI thread only the hand-over.
struct LoadedDocument
{
    // The payload without its "keynotes" and the config part; no entries' bytes.
    ZpFileData data;
    // The stored keynotes read as source, or none when the payload holds none (missing, null or an
    // empty list): the tab then builds its lineup from the plan.
    std::optional<KeynotesReadResult> keynotes;
    // Those keynotes built back into their stored form, made here so that the write-back after
    // opening does not build a large service's JSON on the UI thread.
    std::optional<Json> keynotesJson;

    // Blocks on disk and on the conversion: run it on a worker. None when the file is missing;
    // a container or keynotes of the wrong form throw, as ZpFileService and KeynotesJson do.
    static std::optional<LoadedDocument> load(const QString& path, KeynoteSource source);
    // The stored keynotes of a payload, when it holds any.
    static const Json* storedKeynotes(const Json& payload);
};

} // namespace orbek
