/*
 * Converts an artist between its backend row and the model, with equality and hashing over the
 * same fields. A row without id, name or type is rejected, while the profile texts, links and
 * times may be missing. The times are read but not written, so they do not survive a trip through
 * toJson and fromJson.
 */
#include "models/artist.h"

#include "models/iso_time.h"
#include "models/row_fields.h"

namespace orbek::models {

Artist Artist::fromJson(const Json& row)
{
    json::expectObject(row, "artist");
    Artist a;
    a.id = json::requireString(row, "id");
    a.name = json::requireString(row, "name");
    a.type = json::requireString(row, "type");
    a.avatarUrl = json::readOptionalString(row, "avatar_url");
    a.biography = json::readOptionalString(row, "biography");
    a.homeChurch = json::readOptionalString(row, "home_church");
    a.youtubeLink = json::readOptionalString(row, "youtube_link");
    a.spotifyLink = json::readOptionalString(row, "spotify_link");
    a.instagramLink = json::readOptionalString(row, "instagram_link");
    a.createdAt = fields::readOptionalDateTime(row, "created_at");
    a.updatedAt = fields::readOptionalDateTime(row, "updated_at");
    return a;
}

Json Artist::toJson() const
{
    using fields::value;
    Json j = Json::object();
    // Without this test a new artist would send an empty string as its id.
    if (!id.isEmpty())
        j["id"] = value(id);
    j["name"] = value(name);
    j["type"] = value(type);
    j["avatar_url"] = value(avatarUrl);
    j["biography"] = value(biography);
    j["home_church"] = value(homeChurch);
    j["youtube_link"] = value(youtubeLink);
    j["spotify_link"] = value(spotifyLink);
    j["instagram_link"] = value(instagramLink);
    return j;
}

bool Artist::operator==(const Artist& o) const
{
    // The times count as well, so an artist reloaded after a change to updated_at alone is no
    // longer equal to the earlier copy.
    return id == o.id && name == o.name && type == o.type && avatarUrl == o.avatarUrl && biography == o.biography &&
           homeChurch == o.homeChurch && youtubeLink == o.youtubeLink && spotifyLink == o.spotifyLink &&
           instagramLink == o.instagramLink && sameDateTime(createdAt, o.createdAt) &&
           sameDateTime(updatedAt, o.updatedAt);
}

size_t qHash(const Artist& a, size_t seed)
{
    // Keep these fields in step with operator==, so that equal artists have equal hashes.
    return fields::Hasher(seed)
        .add(a.id)
        .add(a.name)
        .add(a.type)
        .add(a.avatarUrl)
        .add(a.biography)
        .add(a.homeChurch)
        .add(a.youtubeLink)
        .add(a.spotifyLink)
        .add(a.instagramLink)
        .add(a.createdAt)
        .add(a.updatedAt)
        .result();
}

} // namespace orbek::models
