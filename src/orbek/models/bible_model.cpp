#include "orbek/models/bible_model.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace orbek {

namespace {
int readSmallInt(const Json& obj, const char* key)
{
    const qint64 value = json::readInt(obj, key);
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throw JsonTypeError(key, "an integer within range", obj.at(key));
    return static_cast<int>(value);
}
} // namespace

BibleCopyright BibleCopyright::fromJson(const Json& value)
{
    json::expectObject(value, "copyright");
    json::readString(value, "link");
    return {json::readString(value, "text")};
}

BibleVerse BibleVerse::fromJson(const Json& value)
{
    json::expectObject(value, "verse");
    json::readString(value, "bookId");
    BibleVerse verse;
    verse.bibleId = json::readString(value, "bibleId");
    verse.bookName = json::readString(value, "bookName");
    verse.chapter = readSmallInt(value, "chapter");
    verse.verse = readSmallInt(value, "verse");
    verse.text = json::readString(value, "text");
    return verse;
}

BibleVersion::BibleVersion(QString id, QString abbreviation, QString name, QString language,
                           std::optional<BibleCopyright> copyright)
    : id(std::move(id)), abbreviation(std::move(abbreviation)), name(std::move(name)), language(std::move(language)),
      copyright(std::move(copyright))
{
}

BibleVersion BibleVersion::fromJson(const Json& value)
{
    json::expectObject(value, "version");
    json::readString(value, "uuid");
    std::optional<BibleCopyright> copyright;
    if (const Json* c = json::find(value, "copyright"))
        copyright = BibleCopyright::fromJson(*c);
    return BibleVersion(json::readString(value, "_id"), json::readString(value, "abbreviation"),
                        json::readString(value, "name"), json::readString(value, "language"), std::move(copyright));
}

BibleData BibleData::fromJson(const Json& value)
{
    json::expectObject(value, "Bible export");
    json::readInt(value, "versionCount");
    json::readInt(value, "verseCount");
    json::readString(value, "exportedAt");
    // Only the types are checked here; the export reader takes the verses.
    json::findArray(value, "verses");
    if (!value.contains("verses"))
        json::findArray(value, "data");
    const Json* versions = json::findArray(value, "versions");
    if (!versions)
        throw JsonMissingKeyError("versions");
    BibleData data;
    data.versions.reserve(static_cast<qsizetype>(versions->size()));
    for (const Json& v : *versions)
        data.versions.append(std::make_shared<BibleVersion>(BibleVersion::fromJson(v)));
    return data;
}

BibleVersionInfo BibleVersionInfo::fromJson(const Json& value)
{
    json::expectObject(value, "catalog row");
    json::readBool(value, "enabled", true);
    BibleVersionInfo info;
    info.abbreviation = json::readString(value, "abbreviation");
    info.name = json::readString(value, "name");
    info.language = json::readString(value, "language", QStringLiteral("English"));
    info.copyright = json::readString(value, "copyright");
    info.license = json::readString(value, "license");
    info.verseCount = json::readInt(value, "verse_count");
    return info;
}

} // namespace orbek
