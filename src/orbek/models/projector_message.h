#pragma once

#include "common/json_read.h"

#include <QString>

#include <optional>
#include <vector>

namespace orbek {

// The messages of the main window to a projector window that carry data, written by ProjectorState
// and read by ProjectorWindow. Reading is forgiving: a missing key, or one holding a value of
// another kind, takes its default, so one bad value never blanks the output.

// A slide the window may draw ahead of time because it is likely to go live next (the neighbours of
// the live slide).
struct ProjectorSlideAhead
{
    QString content;
    std::vector<Json> elements;

    bool operator==(const ProjectorSlideAhead&) const = default;
};

// update_slide: the live slide with the background, the video state and the fade to it, and the slides
// to draw ahead ("ahead", written only when there are any; at most kMaxAhead are read).
struct ProjectorSlideUpdate
{
    static constexpr std::size_t kMaxAhead = 4;

    QString content;
    std::vector<Json> elements; // element maps; entries that are not objects are dropped on reading
    QString backgroundType = QStringLiteral("none");
    QString backgroundPath;
    bool videoLooping = true;
    bool videoPlaying = true;
    int fadeDurationMs = 0; // read as any finite number, held to 0..60000
    std::vector<ProjectorSlideAhead> ahead;

    bool operator==(const ProjectorSlideUpdate&) const = default;

    Json toJson() const;
    // An object, or JSON text of one; anything else reads as an empty object.
    static ProjectorSlideUpdate fromJson(const Json& arg);
};

// video_command: what the background video does next.
enum class VideoCommand
{
    play,
    pause,
    loopOn,
    loopOff,
};

// "play", "pause", "loop_on", "loop_off".
Json videoCommandToJson(VideoCommand command);
// std::nullopt for anything else.
std::optional<VideoCommand> videoCommandFromJson(const Json& arg);

} // namespace orbek
