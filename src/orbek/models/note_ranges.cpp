/*
 * Converts note formats and slide highlights between structs and short-key JSON maps. The fromMap
 * functions report a bad entry by returning none instead of throwing; the list functions build on
 * them, log and drop such entries, and keep the order of the rest. One damaged entry therefore
 * costs just itself, but an index in the result need not match the index in the stored list.
 */
#include "orbek/models/note_ranges.h"

#include "common/log_categories.h"

#include <QDebug>

#include <limits>
#include <nlohmann/json.hpp>

namespace orbek {

namespace {

// Offsets are read as 64-bit numbers and checked here before the cast to int, so 2147483648 is
// refused instead of turning negative.
bool fitsInt(qint64 v)
{
    return v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max();
}

} // namespace

Json FormatRange::toMap() const
{
    Json map = Json::object();
    map["s"] = start;
    map["e"] = end;
    map["t"] = json::toStd(type);
    return map;
}

// Checks each value's type before reading it, so no exception is needed for a bad entry. It is
// stricter than SlideHighlight::fromMap: a missing or null "s" is refused here but reads as 0
// there. 3.0 is refused as well, being a float.
std::optional<FormatRange> FormatRange::fromMap(const Json& map)
{
    if (!map.is_object())
        return std::nullopt;
    const auto s = map.find("s");
    const auto e = map.find("e");
    const auto t = map.find("t");
    if (s == map.end() || e == map.end() || t == map.end())
        return std::nullopt;
    if (!s->is_number_integer() || !e->is_number_integer() || !t->is_string())
        return std::nullopt;
    const qint64 start = s->get<qint64>();
    const qint64 end = e->get<qint64>();
    if (!fitsInt(start) || !fitsInt(end))
        return std::nullopt;
    return FormatRange{int(start), int(end), json::toQString(t->get<std::string>())};
}

Json SlideHighlight::toMap() const
{
    Json map = Json::object();
    map["id"] = json::toStd(slideId);
    map["s"] = start;
    map["e"] = end;
    map["c"] = color;
    map["l"] = json::toStd(label);
    return map;
}

std::optional<SlideHighlight> SlideHighlight::fromMap(const Json& map)
{
    if (!map.is_object())
        return std::nullopt;
    // The json readers signal a wrong type by throwing; the catch below turns that into none,
    // which is what highlightsFromMaps expects. Without it one bad entry would abort the whole
    // list.
    try {
        SlideHighlight h;
        h.slideId = json::readString(map, "id");
        const qint64 s = json::readInt(map, "s");
        const qint64 e = json::readInt(map, "e");
        if (!fitsInt(s) || !fitsInt(e))
            return std::nullopt;
        h.start = int(s);
        h.end = int(e);
        h.color = json::readColor(map, "c", 0);
        h.label = json::readString(map, "l");
        return h;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The result is not input for fromMap: its long keys differ from the short ones, and since missing
// keys read as defaults, fromMap would give an empty highlight at 0 to 0 rather than a refusal.
Json SlideHighlight::toCoPilotMap() const
{
    Json map = Json::object();
    map["slideId"] = json::toStd(slideId);
    map["start"] = start;
    map["end"] = end;
    map["color"] = color;
    map["label"] = json::toStd(label);
    return map;
}

std::vector<FormatRange> formatsFromMaps(const std::vector<Json>& maps)
{
    std::vector<FormatRange> out;
    // An upper bound; skipped entries make the result shorter.
    out.reserve(maps.size());
    for (const Json& map : maps) {
        if (auto range = FormatRange::fromMap(map))
            out.push_back(*range);
        else
            qCWarning(lcPresentation) << "[Inscription] Skipped an unreadable format entry";
    }
    return out;
}

std::vector<SlideHighlight> highlightsFromMaps(const std::vector<Json>& maps)
{
    std::vector<SlideHighlight> out;
    out.reserve(maps.size());
    for (const Json& map : maps) {
        if (auto h = SlideHighlight::fromMap(map))
            out.push_back(*h);
        else
            qCWarning(lcPresentation) << "[Inscription] Skipped an unreadable highlight entry";
    }
    return out;
}

std::vector<Json> formatsToMaps(const std::vector<FormatRange>& formats)
{
    std::vector<Json> out;
    out.reserve(formats.size());
    for (const FormatRange& f : formats)
        out.push_back(f.toMap());
    return out;
}

std::vector<Json> highlightsToMaps(const std::vector<SlideHighlight>& highlights)
{
    std::vector<Json> out;
    out.reserve(highlights.size());
    for (const SlideHighlight& h : highlights)
        out.push_back(h.toMap());
    return out;
}

} // namespace orbek
