#pragma once

#include "orbek/models/local_record.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek {

// A local album (file extension .zpalbum). Albums have no copy operation: the editor builds a new
// record that keeps the id and creation time of the one it edits.
struct LocalAlbum
{
    QString id;
    QString name;
    QString artistId; // "" for an album without an artist
    std::optional<qint64> year;
    std::optional<QString> description;
    std::optional<QString> coverPath;
    QDateTime createdAt;
    Json extraKeys = Json::object(); // keys of the file this program does not know, written back as read

    bool operator==(const LocalAlbum&) const = default;

    static LocalAlbum create(const QString& artistId, const QString& name);

    Json toJson() const;
    static LocalAlbum fromJson(const Json& map);
    QString filename() const;

    static QString sanitize(const QString& name) { return local_record::sanitize(name); }
    static inline const QString extension = QStringLiteral(".zpalbum");
};

} // namespace orbek
