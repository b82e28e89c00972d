/*
 * Converts the data messages for the stage window to and from JSON. Reading builds a local record
 * and lets exceptions out, so a caller gets a complete record or none. The layout message uses
 * StageLayoutConfig for writing but not for reading, since that reader drops bad blocks and adds
 * missing ones.
 */
#include "orbek/models/stage_message.h"
#include "orbek/models/window_message_error.h"

#include "orbek/models/message_argument.h"
#include "orbek/models/stage_layout_config.h"

#include <stdexcept>
#include <string>

namespace orbek {

Json StageSlideUpdate::toJson() const
{
    Json out = Json::object();
    out["currentContent"] = json::toStd(currentContent);
    out["currentTitle"] = json::toStd(currentTitle);
    out["currentBody"] = json::toStd(currentBody);
    out["nextContent"] = json::toStd(nextContent);
    out["nextTitle"] = json::toStd(nextTitle);
    // An unset position is left out rather than sent as 0, so the reader can tell it from a real
    // index of 0.
    if (slideIndex)
        out["slideIndex"] = *slideIndex;
    if (totalSlides)
        out["totalSlides"] = *totalSlides;
    if (!upcomingContent.isEmpty())
        out["upcomingContent"] = json::toStd(upcomingContent);
    return out;
}

StageSlideUpdate StageSlideUpdate::fromJson(const Json& arg)
{
    const Json v = messageObjectArgument(arg);
    StageSlideUpdate out;
    out.currentContent = json::readString(v, "currentContent");
    out.currentTitle = json::readString(v, "currentTitle");
    out.currentBody = json::readString(v, "currentBody");
    out.nextContent = json::readString(v, "nextContent");
    out.nextTitle = json::readString(v, "nextTitle");
    out.slideIndex = json::readOptionalInt(v, "slideIndex");
    out.totalSlides = json::readOptionalInt(v, "totalSlides");
    out.upcomingContent = json::readString(v, "upcomingContent");
    return out;
}

Json StageTimerUpdate::toJson() const
{
    Json out = Json::object();
    out["total"] = total;
    out["remaining"] = remaining;
    out["running"] = running;
    return out;
}

StageTimerUpdate StageTimerUpdate::fromJson(const Json& arg)
{
    const Json v = messageObjectArgument(arg);
    StageTimerUpdate out;
    out.total = json::readInt(v, "total", 0);
    out.remaining = json::readInt(v, "remaining", 0);
    out.running = json::readBool(v, "running", false);
    return out;
}

Json StageMessageText::toJson() const
{
    return json::toStd(text);
}

StageMessageText StageMessageText::fromJson(const Json& arg)
{
    // Reads arg as it comes, without the messageArgument() step the layout message takes, so text
    // that looks like JSON, such as [1], stays text.
    if (!arg.is_null() && !arg.is_string())
        throw WindowMessageError(std::string("the message must be text, not ") + arg.type_name());
    return StageMessageText{arg.is_null() ? QString() : json::toQString(arg.get<std::string>())};
}

StageLayoutUpdate StageLayoutUpdate::of(const StageLayoutConfig& layout)
{
    return StageLayoutUpdate{layout.blocks, layout.use24Hour};
}

Json StageLayoutUpdate::toJson() const
{
    // The result is a single JSON string holding the layout's text, not a nested object. Going
    // through StageLayoutConfig keeps it identical to the stored form, and that constructor adds
    // no missing blocks.
    return json::toStd(StageLayoutConfig(blocks, use24Hour).toJsonString());
}

StageLayoutUpdate StageLayoutUpdate::fromJson(const Json& arg)
{
    // Not messageObjectArgument() as for the slide and timer, because a bare array is accepted
    // here too.
    const Json v = messageArgument(arg);
    const Json* list = nullptr;
    StageLayoutUpdate out;
    if (v.is_array()) {
        list = &v;
    } else if (v.is_object()) {
        out.use24Hour = json::readBool(v, "use24Hour", true);
        list = json::findArray(v, "blocks");
    } else {
        throw WindowMessageError(std::string("a layout must be a list or an object, not ") + v.type_name());
    }
    // With no list the blocks stay empty and nothing is thrown. An entry that throws midway
    // discards the blocks already read, as out is local.
    if (list) {
        for (const Json& entry : *list)
            out.blocks.append(StageBlock::fromJson(entry));
    }
    return out;
}

} // namespace orbek
