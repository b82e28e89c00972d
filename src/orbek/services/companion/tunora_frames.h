#pragma once

#include "common/json_read.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

// One entry of a service's lineup as the companion app shows it.
struct TunoraLineupEntry
{
    QString name;
    QString artist;
    QString key;
    std::optional<int> bpm;

    Json toJson() const;
    static TunoraLineupEntry fromJson(const Json& json);
    bool operator==(const TunoraLineupEntry&) const = default;
};

// The lineup fields that every frame of the companion server carries.
struct TunoraLineup
{
    QStringList names;
    int index = 0;
    QList<TunoraLineupEntry> data;

    bool operator==(const TunoraLineup&) const = default;
};

// "song_change": a song of the service is now the one being played.
struct TunoraSongChange
{
    std::optional<QString> songId;
    QString songTitle;
    QString songContent;
    QStringList sections;      // one label per slide
    QStringList slideContents; // one text per slide
    QString key;
    std::optional<int> bpm;
    QString artist;
    TunoraLineup lineup;

    // The frame's keys in their wire order, with timestamp in milliseconds since the epoch.
    Json toJson(qint64 timestamp) const;
    // Throws JsonTypeError for a field of the wrong type.
    static TunoraSongChange fromJson(const Json& json);
    bool operator==(const TunoraSongChange&) const = default;
};

// "section_change": the section of the song now being sung.
struct TunoraSectionChange
{
    std::optional<QString> songId;
    QString songTitle;
    QString sectionLabel;
    int slideIndex = 0; // -1 for an instrumental section without a slide
    QString key;
    int transpose = 0;
    std::optional<int> bpm;
    TunoraLineup lineup;

    Json toJson(qint64 timestamp) const;
    static TunoraSectionChange fromJson(const Json& json);
    bool operator==(const TunoraSectionChange&) const = default;
};

} // namespace orbek
