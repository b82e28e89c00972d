#include "orbek/services/presentation/loaded_document.h"

#include "common/json_read.h"
#include "orbek/services/presentation/keynote_document_io.h"

namespace orbek {

std::optional<LoadedDocument> LoadedDocument::load(const QString& path, KeynoteSource source)
{
    std::optional<ZpFileData> data = keynote_document_io::load(path);
    if (!data)
        return std::nullopt;
    LoadedDocument loaded{std::move(*data), std::nullopt, std::nullopt};
    if (const Json* keynotes = storedKeynotes(loaded.data.payload)) {
        loaded.keynotes = KeynotesJson::read(*keynotes, source);
        loaded.keynotesJson = KeynotesJson::build(loaded.keynotes->folders, loaded.keynotes->savedVerses);
    }
    // What the tab does not keep is let go here, not on the UI thread: the stored keynotes (now
    // read) and the entries' bytes (a save reads the container afresh).
    if (loaded.data.payload.is_object())
        loaded.data.payload.erase("keynotes");
    loaded.data.images = EntryMap();
    loaded.data.media = EntryMap();
    loaded.data.otherEntries = EntryMap();
    return loaded;
}

const Json* LoadedDocument::storedKeynotes(const Json& payload)
{
    const Json* keynotes = json::find(payload, "keynotes");
    if (!keynotes || keynotes->is_null() || (keynotes->is_array() && keynotes->empty()))
        return nullptr;
    return keynotes;
}

} // namespace orbek
