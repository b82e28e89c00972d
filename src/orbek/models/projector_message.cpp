/*
 * Turns the live-slide update and the video commands into JSON and back. Writing fills one object
 * key by key. Reading first brings the argument to an object through objectOrEmpty, then takes
 * each key with a helper that checks its JSON type before it touches the value, so a bad value
 * costs only its own key. The video commands go through one table in both directions.
 */
#include "orbek/models/projector_message.h"

#include "orbek/models/message_argument.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

namespace orbek {

namespace {

// An array, a number or unreadable text all end as the same empty object, so fromJson needs no
// error path and then gets the default for each key.
Json objectOrEmpty(const Json& arg)
{
    try {
        Json value = messageArgument(arg);
        if (value.is_object())
            return value;
    } catch (const std::exception&) {
        // Text that is not JSON reads as no keys at all.
    }
    return Json::object();
}

// The type check comes before get, which throws on another type: a "content" of 5 gives the
// fallback.
QString textOr(const Json& obj, const char* key, const QString& fallback)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_string() ? json::toQString(it->get<std::string>()) : fallback;
}

// Only JSON true and false count; 1 or "true" gives the fallback.
bool flagOr(const Json& obj, const char* key, bool fallback)
{
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// Both conversions search this table, so a new VideoCommand needs a row here or it is written as
// null and cannot be read back.
constexpr std::array<std::pair<VideoCommand, const char*>, 4> kVideoCommands{{
    {VideoCommand::play, "play"},
    {VideoCommand::pause, "pause"},
    {VideoCommand::loopOn, "loop_on"},
    {VideoCommand::loopOff, "loop_off"},
}};

Json elementList(const std::vector<Json>& elements)
{
    // Starting from an array keeps an empty list as []; a default-built Json would be null.
    Json list = Json::array();
    for (const Json& e : elements)
        list.push_back(e);
    return list;
}

// Keeps the order of the entries that are objects: [{"a":1}, 5, {"b":2}] gives two.
std::vector<Json> objectsOf(const Json& obj, const char* key)
{
    std::vector<Json> out;
    if (const auto it = obj.find(key); it != obj.end() && it->is_array()) {
        for (const Json& entry : *it) {
            if (entry.is_object())
                out.push_back(entry);
        }
    }
    return out;
}

} // namespace

Json ProjectorSlideUpdate::toJson() const
{
    Json list = elementList(elements);
    Json out = Json::object();
    out["content"] = json::toStd(content);
    out["elements"] = std::move(list);
    out["backgroundType"] = json::toStd(backgroundType);
    out["backgroundPath"] = json::toStd(backgroundPath);
    out["videoLooping"] = videoLooping;
    out["videoPlaying"] = videoPlaying;
    out["fadeDurationMs"] = fadeDurationMs;
    if (!ahead.empty()) {
        Json slides = Json::array();
        for (const ProjectorSlideAhead& slide : ahead) {
            Json entry = Json::object();
            entry["content"] = json::toStd(slide.content);
            entry["elements"] = elementList(slide.elements);
            slides.push_back(std::move(entry));
        }
        out["ahead"] = std::move(slides);
    }
    return out;
}

ProjectorSlideUpdate ProjectorSlideUpdate::fromJson(const Json& arg)
{
    const Json obj = objectOrEmpty(arg);
    ProjectorSlideUpdate out;
    out.content = textOr(obj, "content", QString());
    out.elements = objectsOf(obj, "elements");
    out.backgroundType = textOr(obj, "backgroundType", QStringLiteral("none"));
    out.backgroundPath = textOr(obj, "backgroundPath", QString());
    out.videoLooping = flagOr(obj, "videoLooping", true);
    out.videoPlaying = flagOr(obj, "videoPlaying", true);
    if (const auto it = obj.find("fadeDurationMs"); it != obj.end() && it->is_number()) {
        const double ms = it->get<double>();
        // The value is clamped while still a double, because converting an out-of-range double to
        // int is undefined. So 1e12 gives 60000, -5 gives 0 and 250.9 gives 250. NaN would pass
        // through the clamp, hence the finite test first.
        out.fadeDurationMs = std::isfinite(ms) ? int(std::clamp(ms, 0.0, 60000.0)) : 0;
    }
    if (const auto it = obj.find("ahead"); it != obj.end() && it->is_array()) {
        for (const Json& entry : *it) {
            // Counts the slides accepted so far, not the entries seen, so a dropped entry uses up
            // no place: a 7 followed by five objects gives the first four objects.
            if (out.ahead.size() >= kMaxAhead)
                break;
            if (entry.is_object())
                out.ahead.push_back(ProjectorSlideAhead{textOr(entry, "content", QString()), objectsOf(entry, "elements")});
        }
    }
    return out;
}

Json videoCommandToJson(VideoCommand command)
{
    for (const auto& [value, name] : kVideoCommands) {
        if (value == command)
            return name;
    }
    return nullptr;
}

std::optional<VideoCommand> videoCommandFromJson(const Json& arg)
{
    if (!arg.is_string())
        return std::nullopt;
    // get_ref throws unless the value is a string, so the test above must stay first. The match is
    // exact, including case: "Play" is no command.
    const std::string& text = arg.get_ref<const std::string&>();
    for (const auto& [value, name] : kVideoCommands) {
        if (text == name)
            return value;
    }
    return std::nullopt;
}

} // namespace orbek
