/*
 * Reads the keynote tree of folders, items and slides from JSON and writes it back.
 * KeynotesJson::read() settles the base for new ids, then a Reader walks the tree under the one
 * row of the rule table that belongs to the source. Each object on the way is wrapped in an Obj
 * that knows its path, so a value of the wrong kind throws with its place. Saved verses travel
 * beside the tree in a map keyed by item id, which reading fills and build() consumes. Where the
 * rules ask for it, unlisted keys are kept in extras and appended on writing.
 */
#include "orbek/models/keynotes_json.h"

#include "common/unique_id.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace orbek {

namespace {

// ---- What each reader takes -------------------------------------------------------------------

enum class IdRule
{
    storedOrEmpty,  // as stored, empty when missing
    storedRequired, // as stored; a missing id rejects the read
    // A new id made from the import base and the stored id. The folder is new as well: only its
    // name and items are read, and a folder without items is skipped.
    replaced,
};

// The two stored rules differ only for a missing or null "tags": a stored empty list stays empty
// under both.
enum class TagsRule
{
    storedOrEmpty,   // as stored, an empty list when missing
    storedOrDefault, // as stored, the three default tags when missing
    defaultOnly,     // not read: the three default tags
};

enum class SlideTypeRule
{
    storedOrBible, // as stored; when missing "scriptural" for a stored id beginning "bible_", else "slide"
    storedOrSlide, // as stored; "slide" when missing
};

// The table rows fill these fields by position. Swapping two of the bool fields would still
// compile but change what the sources read, so a new field needs its value at the same place in
// each row.
struct ReaderRules
{
    IdRule ids;
    bool takesRawContent;
    bool takesSermon; // sermonTopic, sermonText, sermonPreacher, sermonDescription, sermonKeywords
    TagsRule tags;
    bool takesScriptureData;
    bool takesSavedVerses;
    SlideTypeRule slideType;
    bool takesSlideTag; // tagColor and group
    bool whitensLegacyDarkText;
    bool keepsUnknownKeys;
};

// Every reader takes name, songId, type, serviceKey, smartNote, smartNoteFormats,
// smartNoteHighlights, backgroundType, backgroundPath and slides (content, label, color, elements).
//
// The document readers keep everything a later save writes back: the service document reader
// also takes scriptureData, and the notes document reader takes scriptureData, tags, saved verses,
// slideType, tagColor and group. Dropping them there would reset a user's tags, verses and slide
// types to defaults at the next save of the document. The imports make fresh items in another
// document and take only what a new note carries.
// clang-format off
constexpr ReaderRules kReaderRules[] = {
    // ids                   rawContent sermon tags                    scripture verses slideType                   tag   whiten unknown
    {IdRule::storedOrEmpty,  true,  true,  TagsRule::storedOrEmpty,   true,  true,  SlideTypeRule::storedOrBible, true, false, true },  // cloudService
    {IdRule::storedRequired, true,  true,  TagsRule::storedOrEmpty,   true,  true,  SlideTypeRule::storedOrSlide, true, true,  true },  // serviceDocument
    {IdRule::storedRequired, true,  true,  TagsRule::storedOrDefault, true,  true,  SlideTypeRule::storedOrSlide, true, false, true },  // notesDocument
    {IdRule::replaced,       false, false, TagsRule::defaultOnly,     false, false, SlideTypeRule::storedOrBible, true, false, false},  // notesImport
    {IdRule::replaced,       false, false, TagsRule::defaultOnly,     false, false, SlideTypeRule::storedOrBible, true, false, false},  // cloudNoteImport
};
// clang-format on
static_assert(std::size(kReaderRules) == std::size_t(KeynoteSource::cloudNoteImport) + 1);

const ReaderRules& rulesFor(KeynoteSource source)
{
    // The enumerator's value is the row number, so the rows must stand in the order of
    // KeynoteSource. The static_assert compares the number of rows, not their order.
    return kReaderRules[static_cast<int>(source)];
}

// ---- Strict reading with the place in the tree in every error ---------------------------------

const char* const kText = "text";

std::string indexed(const std::string& path, std::size_t index)
{
    // Counts from zero: "keynotes" and 0 give "keynotes[0]".
    return path + "[" + std::to_string(index) + "]";
}

// One JSON object of the tree and its place ("keynotes[0].items[1]").
class Obj
{
public:
    // Checking the kind here lets the other methods look up keys without testing for an object
    // again.
    Obj(const Json& value, std::string path) : m_json(value), m_path(std::move(path))
    {
        if (!value.is_object())
            throw JsonTypeError(m_path, "an object", value);
    }

    // For the object at "keynotes[0]", the key "name" gives "keynotes[0].name".
    std::string at(const char* key) const { return m_path + "." + key; }

    // nullptr when missing or null.
    const Json* get(const char* key) const
    {
        // The typed readers below all go through this look-up, which is why null means missing for
        // each of them. The pointer leads into the stored JSON; nothing is copied.
        const auto it = m_json.find(key);
        return it == m_json.end() || it->is_null() ? nullptr : &*it;
    }

    // Keeps a missing key apart from a stored empty string. That difference decides the default
    // type of an item and the generated name of an imported folder.
    std::optional<QString> optText(const char* key) const
    {
        const Json* v = get(key);
        if (!v)
            return std::nullopt;
        if (!v->is_string())
            throw JsonTypeError(at(key), kText, *v);
        return json::toQString(v->get_ref<const std::string&>());
    }
    QString text(const char* key) const { return optText(key).value_or(QString()); }
    // Only a missing or null key is refused; a stored empty string passes.
    QString requiredText(const char* key) const
    {
        auto v = optText(key);
        if (!v)
            throw JsonMissingKeyError(at(key));
        return *v;
    }

    // The fallback covers a missing key only. A 0, a 1 or the text "true" throws.
    bool flag(const char* key, bool fallback) const
    {
        const Json* v = get(key);
        if (!v)
            return fallback;
        if (!v->is_boolean())
            throw JsonTypeError(at(key), "true or false", *v);
        return v->get<bool>();
    }

    // ARGB colour: an integer (a real is refused), kept in its low 32 bits.
    quint32 color(const char* key, quint32 fallback) const
    {
        const Json* v = get(key);
        if (!v)
            return fallback;
        // Unsigned comes first because the library's is_number_integer() is true for unsigned
        // values too, and a large one would not fit qint64. Both branches agree on the bits:
        // 4294967295 and -1 each give 0xFFFFFFFF.
        if (v->is_number_unsigned())
            return quint32(v->get<quint64>() & 0xFFFFFFFFu);
        if (v->is_number_integer())
            return quint32(quint64(v->get<qint64>()) & 0xFFFFFFFFu);
        throw JsonTypeError(at(key), "an integer", *v);
    }

    // nullptr when missing or null.
    const Json* list(const char* key) const
    {
        // An empty list gives a valid pointer, so callers can tell it from a missing one.
        const Json* v = get(key);
        if (v && !v->is_array())
            throw JsonTypeError(at(key), "a list", *v);
        return v;
    }

    QStringList texts(const char* key) const
    {
        QStringList result;
        if (const Json* l = list(key)) {
            for (std::size_t i = 0; i < l->size(); ++i) {
                const Json& v = (*l)[i];
                // A null entry is refused here, unlike a null under a key. The error names the
                // entry, as in "keynotes[0].items[1].tags[2]".
                if (!v.is_string())
                    throw JsonTypeError(indexed(at(key), i), kText, v);
                result << json::toQString(v.get_ref<const std::string&>());
            }
        }
        return result;
    }

    // Each entry an object, copied as stored.
    std::vector<Json> objects(const char* key) const
    {
        std::vector<Json> result;
        if (const Json* l = list(key)) {
            result.reserve(l->size());
            for (std::size_t i = 0; i < l->size(); ++i) {
                const Json& v = (*l)[i];
                if (!v.is_object())
                    throw JsonTypeError(indexed(at(key), i), "an object", v);
                result.push_back(v);
            }
        }
        return result;
    }

    Json unknownKeys(const std::vector<std::string>& known) const
    {
        Json extras = Json::object();
        // Compares names only and does not go through get(), so an unknown key holding null is
        // kept as well.
        for (auto it = m_json.begin(); it != m_json.end(); ++it) {
            if (std::find(known.begin(), known.end(), it.key()) == known.end())
                extras[it.key()] = it.value();
        }
        return extras;
    }

private:
    // A reference, not a copy: the JSON value must outlive this object. The Reader keeps to that
    // by using each Obj only while it walks the tree.
    const Json& m_json;
    std::string m_path;
};

// A value of a map of strings as text: strings as they are, other values in their JSON form. A
// null value counts as missing and leaves the key out.
StringMap stringMap(const Json& value, const std::string& path)
{
    if (!value.is_object())
        throw JsonTypeError(path, "an object", value);
    StringMap map;
    map.reserve(value.size());
    for (auto it = value.begin(); it != value.end(); ++it) {
        const Json& v = it.value();
        if (v.is_null())
            continue;
        // {"a": 1, "b": null, "c": "x"} becomes a = "1" and c = "x", so a later save writes the
        // number as text. The replace handler lets dump() substitute bytes that are not valid
        // UTF-8 instead of throwing.
        const QString text = v.is_string() ? json::toQString(v.get_ref<const std::string&>())
                                           : json::toQString(v.dump(-1, ' ', false, Json::error_handler_t::replace));
        map.emplace_back(json::toQString(it.key()), text);
    }
    return map;
}

Json stringMapJson(const StringMap& map)
{
    // Starting from an object makes an empty map come out as {} and not as null. Should a key
    // occur twice in the map, its last value wins.
    Json obj = Json::object();
    for (const auto& [key, value] : map)
        obj[json::toStd(key)] = json::toStd(value);
    return obj;
}

Json textsJson(const QStringList& texts)
{
    // An explicit array, because a default Json is null and an empty list has to be written as [].
    Json list = Json::array();
    for (const QString& text : texts)
        list.push_back(json::toStd(text));
    return list;
}

Json objectsJson(const std::vector<Json>& objects)
{
    Json list = Json::array();
    for (const Json& obj : objects)
        list.push_back(obj);
    return list;
}

// Masks to the low 32 bits as Obj::color() does, so a colour stored as a negative number matches
// too. Any other kind of value is simply no match and does not throw, since elements are otherwise
// kept as stored.
bool isLegacyDarkText(const Json& color)
{
    if (color.is_number_unsigned())
        return (color.get<quint64>() & 0xFFFFFFFFu) == KeynotesJson::legacyDarkTextColor;
    if (color.is_number_integer())
        return (quint64(color.get<qint64>()) & 0xFFFFFFFFu) == KeynotesJson::legacyDarkTextColor;
    return false;
}

// ---- The reader -------------------------------------------------------------------------------

class Reader
{
public:
    Reader(KeynoteSource source, QString importBase) : m_rules(rulesFor(source)), m_base(std::move(importBase)) {}

    KeynotesReadResult read(const Json& keynotes)
    {
        // Everything is gathered in this local, so an error anywhere in the tree leaves the caller
        // with an exception and no partial result. Null is the one value other than a list that is
        // accepted; it gives an empty tree.
        KeynotesReadResult result;
        if (keynotes.is_null())
            return result;
        if (!keynotes.is_array())
            throw JsonTypeError("keynotes", "a list", keynotes);
        for (std::size_t i = 0; i < keynotes.size(); ++i) {
            const Obj obj(keynotes[i], indexed("keynotes", i));
            // The index counts skipped folders as well: if the second of three has no items, the
            // others still get ids ending in _0 and _2.
            if (m_rules.ids == IdRule::replaced) {
                auto folder = readImportedFolder(obj, i, result);
                if (!folder.items.empty())
                    result.folders.push_back(std::move(folder));
            } else {
                result.folders.push_back(readFolder(obj, result));
            }
        }
        return result;
    }

private:
    KeynoteFolder readFolder(const Obj& obj, KeynotesReadResult& result)
    {
        // A folder's id may be missing under either stored rule; only items and slides can require
        // theirs. The index 0 is a filler, since it is used for new ids alone and this path keeps
        // the stored ones.
        KeynoteFolder folder(obj.text("id"), obj.text("name"), readItems(obj, 0, result), obj.flag("expanded", true),
                             obj.flag("isSystem", false));
        if (m_rules.keepsUnknownKeys)
            folder.extras = obj.unknownKeys(KeynotesJson::folderKeys());
        return folder;
    }

    KeynoteFolder readImportedFolder(const Obj& obj, std::size_t index, KeynotesReadResult& result)
    {
        // A missing name at index 0 becomes "Folder 1", while a stored empty name stays empty. The
        // new folder is expanded and not a system folder, by the constructor's defaults.
        const QString name = obj.optText("name").value_or(QStringLiteral("Folder %1").arg(index + 1));
        return KeynoteFolder(newId(index), name, readItems(obj, index, result));
    }

    // The folder's index is handed down to items and slides because their new ids are built from
    // it, not from their own position.
    std::vector<KeynoteItem> readItems(const Obj& folder, std::size_t folderIndex, KeynotesReadResult& result)
    {
        std::vector<KeynoteItem> items;
        if (const Json* list = folder.list("items")) {
            items.reserve(list->size());
            for (std::size_t i = 0; i < list->size(); ++i)
                items.push_back(readItem(Obj((*list)[i], indexed(folder.at("items"), i)), folderIndex, result));
        }
        return items;
    }

    KeynoteItem readItem(const Obj& obj, std::size_t folderIndex, KeynotesReadResult& result)
    {
        // The constructor first derives the type from the song id, and a stored type then
        // overrides it; "sermon" can only come from there. A stored empty songId still counts as
        // given, so its default type is "song".
        KeynoteItem item(readId(obj, folderIndex), obj.text("name"), obj.optText("songId"));
        if (auto type = obj.optText("type"))
            item.type = *type;
        item.smartNote = obj.text("smartNote");
        item.smartNoteFormats = obj.objects("smartNoteFormats");
        item.smartNoteHighlights = obj.objects("smartNoteHighlights");
        item.serviceKey = obj.optText("serviceKey");
        item.backgroundType = obj.text("backgroundType");
        item.backgroundPath = obj.text("backgroundPath");
        if (m_rules.takesRawContent)
            item.rawContent = obj.text("rawContent");
        // A fresh item already carries the default tags. Leaving them alone is all that
        // defaultOnly needs, whereas storedOrEmpty overwrites them even when the key is missing.
        switch (m_rules.tags) {
        case TagsRule::storedOrEmpty:
            item.tags = obj.texts("tags");
            break;
        case TagsRule::storedOrDefault:
            // Without this test a missing key would replace the defaults with the empty list that
            // texts() returns.
            if (obj.get("tags"))
                item.tags = obj.texts("tags");
            break;
        case TagsRule::defaultOnly:
            break;
        }
        if (m_rules.takesSermon) {
            item.sermonTopic = obj.text("sermonTopic");
            item.sermonText = obj.text("sermonText");
            item.sermonPreacher = obj.text("sermonPreacher");
            item.sermonDescription = obj.text("sermonDescription");
            item.sermonKeywords = obj.texts("sermonKeywords");
        }
        if (m_rules.takesScriptureData) {
            if (const Json* data = obj.get("scriptureData"))
                item.scriptureData = stringMap(*data, obj.at("scriptureData"));
        }
        if (m_rules.takesSavedVerses) {
            std::vector<StringMap> verses;
            if (const Json* list = obj.list("savedVerses")) {
                for (std::size_t i = 0; i < list->size(); ++i)
                    verses.push_back(stringMap((*list)[i], indexed(obj.at("savedVerses"), i)));
            }
            // Items without verses get no entry, and build() writes an empty list for them. The id
            // is the only link to the item, so if one repeats, the last item that has verses
            // supplies them.
            if (!verses.empty())
                result.savedVerses[item.id] = std::move(verses);
        }
        if (const Json* list = obj.list("slides")) {
            item.slides.reserve(list->size());
            for (std::size_t i = 0; i < list->size(); ++i)
                item.slides.push_back(readSlide(Obj((*list)[i], indexed(obj.at("slides"), i)), folderIndex));
        }
        if (m_rules.keepsUnknownKeys)
            item.extras = obj.unknownKeys(KeynotesJson::itemKeys());
        return item;
    }

    SlideData readSlide(const Obj& obj, std::size_t folderIndex)
    {
        // Read under the replaced rule too, where it becomes the tail of the new id and still
        // decides the slide type below.
        const QString storedId = m_rules.ids == IdRule::storedRequired ? obj.requiredText("id") : obj.text("id");
        SlideData slide(m_rules.ids == IdRule::replaced ? newId(folderIndex, storedId) : storedId, obj.text("content"),
                        obj.text("label"), obj.color("color", SlideData::defaultColor));
        // A stored type wins, even an empty one. The prefix test has to use the stored id, because
        // an imported slide's new id begins with the import base and would no longer match
        // "bible_". If neither branch applies, the slide keeps the type it was constructed with.
        const auto slideType = obj.optText("slideType");
        if (slideType)
            slide.slideType = *slideType;
        else if (m_rules.slideType == SlideTypeRule::storedOrBible && storedId.startsWith(QLatin1String("bible_")))
            slide.slideType = QStringLiteral("scriptural");
        if (m_rules.takesSlideTag) {
            slide.tagColor = obj.color("tagColor", 0);
            slide.group = obj.text("group");
        }
        slide.elements = obj.objects("elements");
        // Runs after the elements are copied and changes only those copies, not the JSON being
        // read. objects() has made sure that each element is an object, so find() can be called on
        // it directly.
        if (m_rules.whitensLegacyDarkText) {
            for (Json& element : slide.elements) {
                const auto it = element.find("textColor");
                if (it != element.end() && isLegacyDarkText(*it))
                    *it = quint32(0xFFFFFFFF);
            }
        }
        if (m_rules.keepsUnknownKeys)
            slide.extras = obj.unknownKeys(SlideData::keys());
        return slide;
    }

    QString readId(const Obj& obj, std::size_t folderIndex) const
    {
        // The replaced rule leaves the switch and gets its id below, where a missing stored id
        // counts as empty text.
        switch (m_rules.ids) {
        case IdRule::storedOrEmpty:
            return obj.text("id");
        case IdRule::storedRequired:
            return obj.requiredText("id");
        case IdRule::replaced:
            break;
        }
        return newId(folderIndex, obj.text("id"));
    }

    // With the base "cloud_7", folder 0 becomes "cloud_7_0" and its item "a" becomes
    // "cloud_7_0_a". The folder index keeps equal stored ids in two folders apart.
    QString newId(std::size_t folderIndex) const { return m_base + "_" + QString::number(folderIndex); }
    QString newId(std::size_t folderIndex, const QString& storedId) const
    {
        return newId(folderIndex) + "_" + storedId;
    }

    // Refers to a row of the static table, which outlives the reader.
    const ReaderRules& m_rules;
    QString m_base;
};

} // namespace

// ---- The writer -------------------------------------------------------------------------------

const std::vector<std::string>& KeynotesJson::folderKeys()
{
    // These names decide what counts as unknown. A key that is read but not listed would also be
    // copied into extras and so be held twice.
    static const std::vector<std::string> keys = {"id", "name", "isSystem", "expanded", "items"};
    return keys;
}

const std::vector<std::string>& KeynotesJson::itemKeys()
{
    // "savedVerses" belongs here although the item has no such member: build() writes it from the
    // separate map.
    static const std::vector<std::string> keys = {"id",
                                                  "name",
                                                  "songId",
                                                  "type",
                                                  "smartNote",
                                                  "rawContent",
                                                  "smartNoteFormats",
                                                  "smartNoteHighlights",
                                                  "serviceKey",
                                                  "tags",
                                                  "sermonTopic",
                                                  "sermonText",
                                                  "sermonPreacher",
                                                  "sermonDescription",
                                                  "sermonKeywords",
                                                  "scriptureData",
                                                  "savedVerses",
                                                  "backgroundType",
                                                  "backgroundPath",
                                                  "slides"};
    return keys;
}

Json KeynotesJson::build(const std::vector<KeynoteFolder>& folders, const SavedVerses& savedVerses)
{
    // Known keys are written even when their value is empty. The verses map must use the same item
    // ids as the folders; an entry whose id matches no item is not written.
    Json result = Json::array();
    for (const KeynoteFolder& folder : folders) {
        Json f = Json::object();
        f["id"] = json::toStd(folder.id);
        f["name"] = json::toStd(folder.name);
        f["isSystem"] = folder.isSystem;
        f["expanded"] = folder.expanded;
        f["items"] = Json::array();
        for (const KeynoteItem& item : folder.items) {
            Json i = Json::object();
            i["id"] = json::toStd(item.id);
            i["name"] = json::toStd(item.name);
            // Written as null when unset, which reads back as no song; an empty string would read
            // back as a given one.
            i["songId"] = json::nullable(item.songId);
            i["type"] = json::toStd(item.type);
            i["smartNote"] = json::toStd(item.smartNote);
            i["rawContent"] = json::toStd(item.rawContent);
            i["smartNoteFormats"] = objectsJson(item.smartNoteFormats);
            i["smartNoteHighlights"] = objectsJson(item.smartNoteHighlights);
            i["serviceKey"] = json::nullable(item.serviceKey);
            i["tags"] = textsJson(item.tags);
            i["sermonTopic"] = json::toStd(item.sermonTopic);
            i["sermonText"] = json::toStd(item.sermonText);
            i["sermonPreacher"] = json::toStd(item.sermonPreacher);
            i["sermonDescription"] = json::toStd(item.sermonDescription);
            i["sermonKeywords"] = textsJson(item.sermonKeywords);
            i["scriptureData"] = stringMapJson(item.scriptureData);
            Json verses = Json::array();
            // Looks the id up without inserting, as the map is const; an item with no entry keeps
            // the empty list.
            if (const auto it = savedVerses.find(item.id); it != savedVerses.end()) {
                for (const StringMap& verse : it->second)
                    verses.push_back(stringMapJson(verse));
            }
            i["savedVerses"] = std::move(verses);
            i["backgroundType"] = json::toStd(item.backgroundType);
            i["backgroundPath"] = json::toStd(item.backgroundPath);
            i["slides"] = Json::array();
            for (const SlideData& slide : item.slides)
                i["slides"].push_back(slide.toJson());
            // Must follow the known keys, so that the extras come after them, and precede the move
            // of i into the folder's list.
            json::appendUnknownKeys(i, item.extras);
            f["items"].push_back(std::move(i));
        }
        json::appendUnknownKeys(f, folder.extras);
        result.push_back(std::move(f));
    }
    return result;
}

KeynotesReadResult KeynotesJson::read(const Json& keynotes, KeynoteSource source, const QString& importBase)
{
    QString base = importBase;
    // A caller that passes its own base gets the same ids for the same input each time. The
    // document sources keep their stored ids, so for them the base has no effect.
    if (isImport(source) && base.isEmpty())
        base = UniqueId::make(importPrefix(source));
    return Reader(source, base).read(keynotes);
}

bool KeynotesJson::isImport(KeynoteSource source)
{
    // Taken from the rule table, so a new source with the replaced rule counts as an import
    // without a change here.
    return rulesFor(source).ids == IdRule::replaced;
}

QString KeynotesJson::importPrefix(KeynoteSource source)
{
    // A new import source needs its own case, or its generated base starts without a prefix.
    // read() asks only for imports, so the document sources do not reach the empty default from
    // there.
    switch (source) {
    case KeynoteSource::notesImport:
        return QStringLiteral("imported_");
    case KeynoteSource::cloudNoteImport:
        return QStringLiteral("cloud_");
    default:
        return {};
    }
}

} // namespace orbek
