/*
 * Makes album records and carries them to and from JSON. A record starts out with a random UUID or
 * is read from a stored object; reading runs the writer once on the new record to learn which keys
 * are known and keeps the rest. Reader and writer therefore have to agree on the key names.
 */
#include "orbek/models/local_album.h"

#include <QUuid>

namespace orbek {

LocalAlbum LocalAlbum::create(const QString& artistId, const QString& name)
{
    LocalAlbum album;
    album.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    album.name = name;
    album.artistId = artistId;
    album.createdAt = QDateTime::currentDateTime();
    return album;
}

Json LocalAlbum::toJson() const
{
    Json map = Json::object();
    map["id"] = json::toStd(id);
    map["name"] = json::toStd(name);
    map["artist_id"] = json::toStd(artistId);
    map["year"] = json::nullable(year);
    map["description"] = json::nullable(description);
    map["cover_path"] = json::nullable(coverPath);
    map["created_at"] = local_record::timeValue(createdAt);
    json::appendUnknownKeys(map, extraKeys);
    return map;
}

LocalAlbum LocalAlbum::fromJson(const Json& map)
{
    json::expectObject(map, "album");
    LocalAlbum album;
    album.id = json::requireString(map, "id");
    album.name = json::requireString(map, "name");
    album.artistId = json::requireString(map, "artist_id");
    album.year = json::readOptionalInt(map, "year");
    album.description = json::readOptionalString(map, "description");
    album.coverPath = json::readOptionalString(map, "cover_path");
    album.createdAt = local_record::readTime(map, "created_at", QDateTime::currentDateTime());
    // An object with id, name, artist_id and "rating" leaves just "rating" here, as toJson writes
    // its seven keys even for empty fields.
    album.extraKeys = local_record::unknownKeys(map, album.toJson());
    return album;
}

QString LocalAlbum::filename() const
{
    return local_record::fileName(name, id, extension);
}

} // namespace orbek
