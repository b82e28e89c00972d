/*
 * Creates artist records, writes them as JSON objects and reads them back. The reader insists on
 * an id and a name, while the other fields may be absent. After filling those fields it compares
 * the object's keys with what the writer produces, so unfamiliar entries travel through extraKeys
 * into the next write.
 */
#include "orbek/models/local_artist.h"

#include "orbek/models/local_record.h"

#include <QUuid>

namespace orbek {

LocalArtist LocalArtist::create(const QString& name)
{
    LocalArtist artist;
    artist.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    artist.name = name;
    artist.createdAt = QDateTime::currentDateTime();
    return artist;
}

Json LocalArtist::toJson() const
{
    Json map = Json::object();
    map["id"] = json::toStd(id);
    map["name"] = json::toStd(name);
    map["type"] = json::toStd(type);
    map["avatar_path"] = json::nullable(avatarPath);
    map["cover_path"] = json::nullable(coverPath);
    map["biography"] = json::nullable(biography);
    map["home_church"] = json::nullable(homeChurch);
    map["youtube_link"] = json::nullable(youtubeLink);
    map["spotify_link"] = json::nullable(spotifyLink);
    map["created_at"] = local_record::timeValue(createdAt);
    json::appendUnknownKeys(map, extraKeys);
    return map;
}

LocalArtist LocalArtist::fromJson(const Json& map)
{
    json::expectObject(map, "artist");
    LocalArtist artist;
    artist.id = json::requireString(map, "id");
    artist.name = json::requireString(map, "name");
    // A file without a type loads with the default one, and the next write stores that value
    // explicitly.
    artist.type = json::readString(map, "type", defaultType);
    artist.avatarPath = json::readOptionalString(map, "avatar_path");
    artist.coverPath = json::readOptionalString(map, "cover_path");
    artist.biography = json::readOptionalString(map, "biography");
    artist.homeChurch = json::readOptionalString(map, "home_church");
    artist.youtubeLink = json::readOptionalString(map, "youtube_link");
    artist.spotifyLink = json::readOptionalString(map, "spotify_link");
    artist.createdAt = local_record::readTime(map, "created_at", QDateTime::currentDateTime());
    // Runs while extraKeys is still empty: the output of toJson then holds known keys alone, and
    // whatever else the file has is picked up.
    artist.extraKeys = local_record::unknownKeys(map, artist.toJson());
    return artist;
}

QString LocalArtist::filename() const
{
    return local_record::fileName(name, id, extension);
}

} // namespace orbek
