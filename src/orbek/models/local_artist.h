#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek {

// A local artist or band (file extension .zpartist). No copy operation: the editor builds a new
// record that keeps the id and creation time of the one it edits.
struct LocalArtist
{
    QString id;
    QString name;
    QString type = defaultType;
    std::optional<QString> avatarPath;
    std::optional<QString> coverPath;
    std::optional<QString> biography;
    std::optional<QString> homeChurch;
    std::optional<QString> youtubeLink;
    std::optional<QString> spotifyLink;
    QDateTime createdAt;
    Json extraKeys = Json::object(); // keys of the file this program does not know, written back as read

    bool operator==(const LocalArtist&) const = default;

    static LocalArtist create(const QString& name);

    Json toJson() const;
    static LocalArtist fromJson(const Json& map);
    QString filename() const;

    static inline const QString defaultType = QStringLiteral("Band/Group");
    static inline const QString extension = QStringLiteral(".zpartist");
};

} // namespace orbek
