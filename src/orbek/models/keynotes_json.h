#pragma once

#include "orbek/models/keynote_folder.h"

#include <QString>

#include <map>
#include <vector>

namespace orbek {

// Who reads a keynotes JSON. The readers differ in the keys they take; the table of differences
// is kReaderRules in keynotes_json.cpp.
enum class KeynoteSource
{
    cloudService,    // the keynotes column of a cloud service record
    serviceDocument, // the payload of a service document
    notesDocument,   // the payload of a notes document
    notesImport,     // a notes document dropped onto a tab: new ids, fresh items
    cloudNoteImport, // a cloud note dropped onto a tab: new ids, fresh items
};

// Saved Bible verses per keynote item id; each verse a map of strings as the Bible panel makes it.
using SavedVerses = std::map<QString, std::vector<StringMap>>;

struct KeynotesReadResult
{
    std::vector<KeynoteFolder> folders;
    SavedVerses savedVerses; // only non-empty lists; never filled by the imports

    bool operator==(const KeynotesReadResult&) const = default;
};

// The keynotes JSON: an array of folder objects, each holding item objects, each holding slide
// objects. One writer, one reader with a source.
class KeynotesJson
{
public:
    // Text colour of older documents that a service document shows as white.
    static constexpr quint32 legacyDarkTextColor = 0xFF222222;

    // Folder objects with all five keys, item objects with all twenty, slide objects with all
    // eight, each followed by the unknown keys the object was read with. An item's saved verses
    // are looked up by its id (an empty array when there are none). Element maps are copied.
    static Json build(const std::vector<KeynoteFolder>& folders, const SavedVerses& savedVerses = {});

    // Reads a keynotes JSON. A null value is an empty tree. A value of the wrong JSON type
    // anywhere throws JsonTypeError naming its place ("keynotes[0].items[2].slides[1].color");
    // a required id that is missing throws JsonMissingKeyError.
    //
    // The imports give folders, items and slides new ids made from importBase ("imported_" or
    // "cloud_" followed by the milliseconds; made with UniqueId when empty): folder
    // importBase "_" i, item and slide importBase "_" i "_" and the stored id, i being the folder's
    // position in the list. They skip folders without items and name a folder without a name
    // "Folder " and its position counted from 1; renaming after the dropped document is the
    // caller's part.
    static KeynotesReadResult read(const Json& keynotes, KeynoteSource source, const QString& importBase = {});

    static bool isImport(KeynoteSource source);
    // "imported_" or "cloud_" for the imports, empty otherwise.
    static QString importPrefix(KeynoteSource source);

    // The keys of the stored objects, in the order written.
    static const std::vector<std::string>& folderKeys();
    static const std::vector<std::string>& itemKeys();
};

} // namespace orbek
