/*
 * Builds local songs and moves them between memory, their stored JSON map and the cloud form.
 * create and copyWith return new values and leave their inputs alone; both stamp the times
 * themselves. fromJson and toJson are a pair tied by extraKeys: fromJson calls toJson on the song
 * it has just filled to learn which keys are known, keeps the rest, and a later toJson writes them
 * back. A new stored field therefore has to be added to both.
 */
#include "orbek/models/local_song.h"

#include "orbek/models/local_record.h"

#include <QUuid>

#include <limits>

namespace orbek {

namespace {

// Gives none when findArray finds no list, but an engaged empty list for [], so "no breaks
// recorded" and "recorded as zero breaks" stay distinct. A single entry that is not an integer in
// int range rejects the whole list by throwing.
std::optional<QList<int>> readLineIndices(const Json& map, const char* key)
{
    const Json* list = json::findArray(map, key);
    if (!list)
        return std::nullopt;
    QList<int> indices;
    indices.reserve(qsizetype(list->size()));
    for (const Json& v : *list) {
        // is_number_integer is also true for unsigned values, so the two kinds are tested apart.
        // Read as qint64, 18446744073709551615 would turn into -1 and pass the range test;
        // compared as quint64 it is refused. 2147483648 fails too, and so does 3.0, which is
        // stored as a float.
        const bool fits =
            (v.is_number_unsigned() && v.get<quint64>() <= quint64(std::numeric_limits<int>::max())) ||
            (v.is_number_integer() && !v.is_number_unsigned() && v.get<qint64>() >= std::numeric_limits<int>::min() &&
             v.get<qint64>() <= std::numeric_limits<int>::max());
        if (!fits)
            throw JsonTypeError(key, "a list of integers", v);
        indices.append(int(v.get<qint64>()));
    }
    return indices;
}

// Chosen for fields that are themselves optional. An empty change leaves the field as it was,
// which is why an edit can set such a field but not empty it.
template <typename T> void take(std::optional<T>& field, const std::optional<T>& change)
{
    if (change)
        field = change;
}

// Chosen for plain fields such as title. The overloads do not compete: for an optional field T
// would have to be both QString and optional<QString> here, so deduction fails and the one above
// is used.
template <typename T> void take(T& field, const std::optional<T>& change)
{
    if (change)
        field = *change;
}

} // namespace

LocalSong LocalSong::create(const LocalSongDraft& draft)
{
    LocalSong song;
    song.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    song.title = draft.title;
    song.artist = draft.artist;
    song.content = draft.content;
    song.key = draft.key;
    song.artistId = draft.artistId;
    song.albumId = draft.albumId;
    song.songwriters = draft.songwriters;
    song.copyright = draft.copyright;
    song.bpm = draft.bpm;
    song.timeSignature = draft.timeSignature;
    song.sequence = draft.sequence;
    song.avatarPath = draft.avatarPath;
    song.createdAt = QDateTime::currentDateTime();
    // Copied rather than read from the clock again, so a new song has two exactly equal times.
    song.updatedAt = song.createdAt;
    return song;
}

LocalSong LocalSong::copyWith(const LocalSongChanges& changes) const
{
    // Starting from a full copy carries over id, createdAt and extraKeys, which LocalSongChanges
    // has no fields for.
    LocalSong copy = *this;
    take(copy.title, changes.title);
    take(copy.artist, changes.artist);
    take(copy.content, changes.content);
    take(copy.key, changes.key);
    take(copy.artistId, changes.artistId);
    take(copy.albumId, changes.albumId);
    take(copy.songwriters, changes.songwriters);
    take(copy.copyright, changes.copyright);
    take(copy.bpm, changes.bpm);
    take(copy.timeSignature, changes.timeSignature);
    take(copy.sequence, changes.sequence);
    take(copy.reflowBreaks, changes.reflowBreaks);
    take(copy.avatarPath, changes.avatarPath);
    // Moves even when changes is empty, so calling this without a real edit still affects an order
    // by updatedAt.
    copy.updatedAt = QDateTime::currentDateTime();
    return copy;
}

Json LocalSong::toJson() const
{
    Json map = Json::object();
    map["id"] = json::toStd(id);
    map["title"] = json::toStd(title);
    map["artist"] = json::toStd(artist);
    map["content"] = json::toStd(content);
    map["key"] = json::toStd(key);
    map["artist_id"] = json::nullable(artistId);
    map["album_id"] = json::nullable(albumId);
    map["songwriters"] = json::nullable(songwriters);
    map["copyright"] = json::nullable(copyright);
    map["bpm"] = json::nullable(bpm);
    map["time_signature"] = json::nullable(timeSignature);
    map["sequence"] = json::nullable(sequence);
    // An engaged empty list is written as [] and none as null, keeping the two states apart in the
    // file.
    if (reflowBreaks) {
        Json breaks = Json::array();
        for (int line : *reflowBreaks)
            breaks.push_back(line);
        map["reflow_breaks"] = std::move(breaks);
    } else {
        map["reflow_breaks"] = nullptr;
    }
    map["avatar_path"] = json::nullable(avatarPath);
    map["created_at"] = local_record::timeValue(createdAt);
    map["updated_at"] = local_record::timeValue(updatedAt);
    json::appendUnknownKeys(map, extraKeys);
    return map;
}

LocalSong LocalSong::fromJson(const Json& map)
{
    json::expectObject(map, "song");
    // One clock reading is the fallback for both times, so a map with neither gets equal values.
    const QDateTime now = QDateTime::currentDateTime();
    LocalSong song;
    song.id = json::requireString(map, "id");
    song.title = json::requireString(map, "title");
    song.artist = json::readString(map, "artist");
    song.content = json::readString(map, "content");
    song.key = json::readString(map, "key", QStringLiteral("C"));
    song.artistId = json::readOptionalString(map, "artist_id");
    song.albumId = json::readOptionalString(map, "album_id");
    song.songwriters = json::readOptionalString(map, "songwriters");
    song.copyright = json::readOptionalString(map, "copyright");
    song.bpm = json::readOptionalInt(map, "bpm");
    song.timeSignature = json::readOptionalString(map, "time_signature");
    song.sequence = json::readOptionalString(map, "sequence");
    song.reflowBreaks = readLineIndices(map, "reflow_breaks");
    song.avatarPath = json::readOptionalString(map, "avatar_path");
    song.createdAt = local_record::readTime(map, "created_at", now);
    song.updatedAt = local_record::readTime(map, "updated_at", now);
    // extraKeys is still empty here, so toJson yields just the known keys. It writes them even
    // when their value is null: for a map with "bpm": null and "mood": "calm", bpm counts as known
    // and mood is the one kept.
    song.extraKeys = local_record::unknownKeys(map, song.toJson());
    return song;
}

QString LocalSong::filename() const
{
    return local_record::fileName(title, id, extension);
}

// The reflow breaks, avatar path, both times and extraKeys are not carried over either, so the
// result cannot be turned back into the full local song.
models::Song LocalSong::toCloudSongFormat() const
{
    models::Song song;
    song.id = cloudIdPrefix + id;
    song.title = title;
    song.artist = artist;
    song.content = content;
    song.key = key;
    song.songwriters = songwriters;
    song.copyright = copyright;
    song.bpm = bpm;
    song.timeSignature = timeSignature;
    song.sequence = sequence;
    song.status = QStringLiteral("approved");
    return song;
}

} // namespace orbek
