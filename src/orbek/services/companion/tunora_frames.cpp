/*
 * Converts the companion server's two frames, and the lineup both carry, between structs and JSON.
 * Each toJson builds an object key by key, with the timestamp supplied by the caller, and each
 * fromJson reads the same keys back through the shared helpers. The timestamp is not read back, so
 * two frames that differ only in it compare equal after parsing. Optional values have a wire form
 * of their own: an unset tempo is null and an unset song id is an empty string.
 */
#include "orbek/services/companion/tunora_frames.h"

#include <nlohmann/json.hpp>

namespace orbek {

namespace {

Json stringArray(const QStringList& list)
{
    Json out = Json::array();
    for (const QString& s : list)
        out.push_back(json::toStd(s));
    return out;
}

// The list stays empty when findArray yields no array. One element that is not a string throws and
// discards the strings read before it, so a caller never gets a partial list.
QStringList readStringArray(const Json& obj, const char* key)
{
    QStringList out;
    if (const Json* array = json::findArray(obj, key)) {
        for (const Json& value : *array) {
            if (!value.is_string())
                throw JsonTypeError(key, "array of strings", value);
            out.push_back(json::toQString(value.get<std::string>()));
        }
    }
    return out;
}

// The key is written even without a tempo, as null, so the set of keys in a frame does not depend
// on the song.
Json bpmJson(const std::optional<int>& bpm)
{
    return bpm ? Json(*bpm) : Json(nullptr);
}

std::optional<int> readBpm(const Json& obj)
{
    const auto value = json::readOptionalInt(obj, "bpm");
    return value ? std::optional<int>(int(*value)) : std::nullopt;
}

// Adds its three keys to an object the caller has already begun, so the place of the call among
// the other assignments sets their place in the frame. Names, index and data are written as held;
// whoever fills the lineup keeps them in step.
void writeLineup(Json& out, const TunoraLineup& lineup)
{
    out["lineup"] = stringArray(lineup.names);
    out["lineupIndex"] = lineup.index;
    Json data = Json::array();
    for (const TunoraLineupEntry& entry : lineup.data)
        data.push_back(entry.toJson());
    out["lineupData"] = std::move(data);
}

TunoraLineup readLineup(const Json& obj)
{
    TunoraLineup lineup;
    lineup.names = readStringArray(obj, "lineup");
    lineup.index = int(json::readInt(obj, "lineupIndex"));
    // Entries are appended in array order, and an exception from a single entry abandons the whole
    // lineup.
    if (const Json* data = json::findArray(obj, "lineupData"))
        for (const Json& entry : *data)
            lineup.data.push_back(TunoraLineupEntry::fromJson(entry));
    return lineup;
}

} // namespace

Json TunoraLineupEntry::toJson() const
{
    Json out = Json::object();
    out["name"] = json::toStd(name);
    out["artist"] = json::toStd(artist);
    out["key"] = json::toStd(key);
    out["bpm"] = bpmJson(bpm);
    return out;
}

TunoraLineupEntry TunoraLineupEntry::fromJson(const Json& json)
{
    json::expectObject(json, "lineupData");
    return {json::readString(json, "name"), json::readString(json, "artist"), json::readString(json, "key"),
            readBpm(json)};
}

Json TunoraSongChange::toJson(qint64 timestamp) const
{
    Json out = Json::object();
    out["type"] = "song_change";
    // An unset id and an empty one both go out as an empty string, and fromJson turns that string
    // back into an unset id. An id that is set but empty therefore does not survive a round trip.
    out["songId"] = json::toStd(songId.value_or(QString()));
    out["songTitle"] = json::toStd(songTitle);
    out["songContent"] = json::toStd(songContent);
    out["sections"] = stringArray(sections);
    out["slideContents"] = stringArray(slideContents);
    out["key"] = json::toStd(key);
    out["bpm"] = bpmJson(bpm);
    out["artist"] = json::toStd(artist);
    writeLineup(out, lineup);
    out["timestamp"] = timestamp;
    return out;
}

TunoraSongChange TunoraSongChange::fromJson(const Json& json)
{
    json::expectObject(json, "song_change");
    TunoraSongChange frame;
    const QString id = json::readString(json, "songId");
    frame.songId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    frame.songTitle = json::readString(json, "songTitle");
    frame.songContent = json::readString(json, "songContent");
    frame.sections = readStringArray(json, "sections");
    frame.slideContents = readStringArray(json, "slideContents");
    frame.key = json::readString(json, "key");
    frame.bpm = readBpm(json);
    frame.artist = json::readString(json, "artist");
    frame.lineup = readLineup(json);
    return frame;
}

Json TunoraSectionChange::toJson(qint64 timestamp) const
{
    Json out = Json::object();
    out["type"] = "section_change";
    out["songId"] = json::toStd(songId.value_or(QString()));
    out["songTitle"] = json::toStd(songTitle);
    out["sectionLabel"] = json::toStd(sectionLabel);
    out["slideIndex"] = slideIndex;
    out["key"] = json::toStd(key);
    out["transpose"] = transpose;
    // A constant with no field behind it in the struct; fromJson does not read it.
    out["capo"] = 0;
    out["bpm"] = bpmJson(bpm);
    writeLineup(out, lineup);
    out["timestamp"] = timestamp;
    return out;
}

TunoraSectionChange TunoraSectionChange::fromJson(const Json& json)
{
    json::expectObject(json, "section_change");
    TunoraSectionChange frame;
    const QString id = json::readString(json, "songId");
    frame.songId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
    frame.songTitle = json::readString(json, "songTitle");
    frame.sectionLabel = json::readString(json, "sectionLabel");
    // Negative values pass through unchanged, which the -1 of a section without a slide relies on.
    frame.slideIndex = int(json::readInt(json, "slideIndex"));
    frame.key = json::readString(json, "key");
    frame.transpose = int(json::readInt(json, "transpose"));
    frame.bpm = readBpm(json);
    frame.lineup = readLineup(json);
    return frame;
}

} // namespace orbek
