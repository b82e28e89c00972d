/*
 * Creates setlists, derives changed copies and converts both ways between record and JSON. An edit
 * does not alter the record in place: copyWith returns a new one with a fresh update time. Reading
 * fills the known fields first and then sets aside the keys that toJson does not write, which
 * later writes append again.
 */
#include "orbek/models/local_setlist.h"

#include "orbek/models/local_record.h"

#include <QUuid>

namespace orbek {

LocalSetlist LocalSetlist::create(const QString& name, const std::optional<QString>& description)
{
    LocalSetlist setlist;
    setlist.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    setlist.name = name;
    setlist.description = description;
    setlist.createdAt = QDateTime::currentDateTime();
    setlist.updatedAt = setlist.createdAt;
    return setlist;
}

LocalSetlist LocalSetlist::copyWith(const LocalSetlistChanges& changes) const
{
    LocalSetlist copy = *this;
    if (changes.name)
        copy.name = *changes.name;
    if (changes.description)
        copy.description = changes.description;
    // A set but empty value still replaces: an empty songIds list removes all songs, whereas an
    // unset one keeps them.
    if (changes.songIds)
        copy.songIds = *changes.songIds;
    copy.updatedAt = QDateTime::currentDateTime();
    return copy;
}

Json LocalSetlist::toJson() const
{
    Json map = Json::object();
    map["id"] = json::toStd(id);
    map["name"] = json::toStd(name);
    map["description"] = json::nullable(description);
    // Started as an array so that a setlist without songs is stored as [] and not null.
    Json ids = Json::array();
    for (const QString& songId : songIds)
        ids.push_back(json::toStd(songId));
    map["song_ids"] = std::move(ids);
    map["created_at"] = local_record::timeValue(createdAt);
    map["updated_at"] = local_record::timeValue(updatedAt);
    json::appendUnknownKeys(map, extraKeys);
    return map;
}

LocalSetlist LocalSetlist::fromJson(const Json& map)
{
    json::expectObject(map, "setlist");
    // Taken once, so a file lacking both times gets the same value for each.
    const QDateTime now = QDateTime::currentDateTime();
    LocalSetlist setlist;
    setlist.id = json::requireString(map, "id");
    setlist.name = json::requireString(map, "name");
    setlist.description = json::readOptionalString(map, "description");
    if (const Json* ids = json::findArray(map, "song_ids")) {
        for (const Json& songId : *ids) {
            // One entry that is not text fails the whole read; the check also makes get_ref valid
            // below.
            if (!songId.is_string())
                throw JsonTypeError("song_ids", "a list of texts", songId);
            setlist.songIds.append(json::toQString(songId.get_ref<const std::string&>()));
        }
    }
    setlist.createdAt = local_record::readTime(map, "created_at", now);
    setlist.updatedAt = local_record::readTime(map, "updated_at", now);
    setlist.extraKeys = local_record::unknownKeys(map, setlist.toJson());
    return setlist;
}

QString LocalSetlist::filename() const
{
    return local_record::fileName(name, id, extension);
}

} // namespace orbek
