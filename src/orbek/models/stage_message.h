#pragma once

#include "common/json_read.h"
#include "orbek/models/stage_block.h"

#include <QList>
#include <QString>

#include <optional>

namespace orbek {

struct StageLayoutConfig;

// The messages of the main window to the stage window that carry data, written by ProjectorState
// and read by StageWindow. Each may arrive as the JSON value or as JSON text of it. Reading is
// strict: a value of the wrong kind throws (JsonTypeError or WindowMessageError) and the window
// keeps what it shows; a missing or null key takes its default.

// stage_update: the live slide and the one after it.
struct StageSlideUpdate
{
    QString currentContent;
    QString currentTitle;
    QString currentBody;
    QString nextContent;
    QString nextTitle;
    // The slide after the next one, for the window to draw ahead; sent only when there is one.
    QString upcomingContent;
    // Missing on reading: the window keeps the position it shows.
    std::optional<qint64> slideIndex;
    std::optional<qint64> totalSlides;

    bool operator==(const StageSlideUpdate&) const = default;

    Json toJson() const;
    static StageSlideUpdate fromJson(const Json& arg);
};

// timer_update: the count-down, in seconds.
struct StageTimerUpdate
{
    qint64 total = 0;
    qint64 remaining = 0;
    bool running = false;

    bool operator==(const StageTimerUpdate&) const = default;

    Json toJson() const;
    static StageTimerUpdate fromJson(const Json& arg);
};

// stage_message: the message to the people on stage; empty clears it.
struct StageMessageText
{
    QString text;

    bool operator==(const StageMessageText&) const = default;

    // Sent as a JSON string, an empty one included.
    Json toJson() const;
    // A string, or null for no message.
    static StageMessageText fromJson(const Json& arg);
};

// stage_layout: the blocks to show and the clock format.
struct StageLayoutUpdate
{
    QList<StageBlock> blocks;
    bool use24Hour = true;

    bool operator==(const StageLayoutUpdate&) const = default;

    static StageLayoutUpdate of(const StageLayoutConfig& layout);
    // The layout as JSON text, the way it is stored.
    Json toJson() const;
    // {"blocks":[...],"use24Hour":...}, or the list of blocks alone. Exactly the blocks sent: a block
    // that can't be read throws, so only a layout read whole replaces the shown one.
    static StageLayoutUpdate fromJson(const Json& arg);
};

} // namespace orbek
