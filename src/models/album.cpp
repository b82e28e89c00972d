/*
 * Converts an album between its backend row and the model, and compares and hashes it over the
 * same fields. Reading takes in more than writing sends: the two times come from the row but
 * toJson leaves them out, so an album passed through both loses them.
 */
#include "models/album.h"

#include "models/iso_time.h"
#include "models/row_fields.h"

namespace orbek::models {

Album Album::fromJson(const Json& row)
{
    json::expectObject(row, "album");
    Album a;
    a.id = json::requireString(row, "id");
    a.name = json::requireString(row, "name");
    a.artistId = json::requireString(row, "artist_id");
    a.avatarUrl = json::readOptionalString(row, "avatar_url");
    a.coverUrl = json::readOptionalString(row, "cover_url");
    a.releaseYear = json::readOptionalInt(row, "release_year");
    a.description = json::readOptionalString(row, "description");
    a.createdAt = fields::readOptionalDateTime(row, "created_at");
    a.updatedAt = fields::readOptionalDateTime(row, "updated_at");
    return a;
}

Json Album::toJson() const
{
    using fields::value;
    Json j = Json::object();
    if (!id.isEmpty())
        j["id"] = value(id);
    // These keys are set even when an optional is empty, so an update names those columns as well.
    j["name"] = value(name);
    j["artist_id"] = value(artistId);
    j["avatar_url"] = value(avatarUrl);
    j["cover_url"] = value(coverUrl);
    j["release_year"] = value(releaseYear);
    j["description"] = value(description);
    return j;
}

bool Album::operator==(const Album& o) const
{
    return id == o.id && name == o.name && artistId == o.artistId && avatarUrl == o.avatarUrl &&
           coverUrl == o.coverUrl && releaseYear == o.releaseYear && description == o.description &&
           sameDateTime(createdAt, o.createdAt) && sameDateTime(updatedAt, o.updatedAt);
}

size_t qHash(const Album& a, size_t seed)
{
    // Uses the same fields as operator==. A field hashed here but not compared there could give
    // equal albums different hashes and break lookups.
    return fields::Hasher(seed)
        .add(a.id)
        .add(a.name)
        .add(a.artistId)
        .add(a.avatarUrl)
        .add(a.coverUrl)
        .add(a.releaseYear)
        .add(a.description)
        .add(a.createdAt)
        .add(a.updatedAt)
        .result();
}

} // namespace orbek::models
