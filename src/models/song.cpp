/*
 * Converts song rows between JSON and a struct and hashes the result, with comparison left to the
 * defaulted operator==. Five texts are required: id, title, artist, content and key. The others
 * are optional or, like the status, have a default. Nothing is checked beyond the JSON types, so
 * an empty title or an unknown status passes through unchanged.
 */
#include "models/song.h"

#include "models/row_fields.h"

namespace orbek::models {

Song Song::fromJson(const Json& row)
{
    json::expectObject(row, "song");
    Song s;
    // Read in the order the record is built, so the first fault reported is the same one.
    s.id = json::requireString(row, "id");
    // The required texts are read one after another and the first failure throws: a row lacking
    // both title and key is reported for its title.
    s.title = json::requireString(row, "title");
    s.artist = json::requireString(row, "artist");
    s.content = json::requireString(row, "content");
    s.key = json::requireString(row, "key");
    s.songwriters = json::readOptionalString(row, "songwriters");
    s.copyright = json::readOptionalString(row, "copyright");
    s.contributorId = json::readOptionalString(row, "contributor_id");
    s.parentSongId = json::readOptionalString(row, "parent_song_id");
    s.versionName = json::readOptionalString(row, "version_name");
    // A row without a status counts as approved, the same default a newly made Song has.
    s.status = json::readString(row, "status", QStringLiteral("approved"));
    s.claimedByUserId = json::readOptionalString(row, "claimed_by_user_id");
    // A tempo of 120.5 is read as 120 and written back as 120, so the fraction is lost for good on
    // a read and write.
    s.bpm = fields::readOptionalTruncatedInt(row, "bpm");
    s.timeSignature = json::readOptionalString(row, "time_signature");
    s.sequence = json::readOptionalString(row, "sequence");
    s.artistId = json::readOptionalString(row, "artist_id");
    s.albumId = json::readOptionalString(row, "album_id");
    s.avatarUrl = json::readOptionalString(row, "avatar_url");
    return s;
}

// Writes the status even when it came from the default, so a row read without one gains "approved"
// when saved.
Json Song::toJson() const
{
    using fields::value;
    Json j = Json::object();
    j["id"] = value(id);
    j["title"] = value(title);
    j["artist"] = value(artist);
    j["content"] = value(content);
    j["key"] = value(key);
    j["songwriters"] = value(songwriters);
    j["copyright"] = value(copyright);
    j["contributor_id"] = value(contributorId);
    j["parent_song_id"] = value(parentSongId);
    j["version_name"] = value(versionName);
    j["bpm"] = value(bpm);
    j["time_signature"] = value(timeSignature);
    j["sequence"] = value(sequence);
    j["artist_id"] = value(artistId);
    j["album_id"] = value(albumId);
    j["avatar_url"] = value(avatarUrl);
    j["status"] = value(status);
    j["claimed_by_user_id"] = value(claimedByUserId);
    return j;
}

// Takes in the full content text, so the cost grows with the length of the song. The fields match
// those of the defaulted operator==; one left out would only add collisions, but one hashed and
// not compared would break lookups.
size_t qHash(const Song& s, size_t seed)
{
    return fields::Hasher(seed)
        .add(s.id)
        .add(s.title)
        .add(s.artist)
        .add(s.content)
        .add(s.key)
        .add(s.songwriters)
        .add(s.copyright)
        .add(s.contributorId)
        .add(s.parentSongId)
        .add(s.versionName)
        .add(s.status)
        .add(s.claimedByUserId)
        .add(s.bpm)
        .add(s.timeSignature)
        .add(s.sequence)
        .add(s.artistId)
        .add(s.albumId)
        .add(s.avatarUrl)
        .result();
}

} // namespace orbek::models
