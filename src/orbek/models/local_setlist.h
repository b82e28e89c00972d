#pragma once

#include "common/json_read.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace orbek {

// What LocalSetlist::copyWith replaces; a field left empty keeps the setlist's value.
struct LocalSetlistChanges
{
    std::optional<QString> name{};
    std::optional<QString> description{};
    std::optional<QStringList> songIds{};
};

// An ordered list of local songs (file extension .zpsetlist). The ids may name songs that no longer exist.
struct LocalSetlist
{
    QString id;
    QString name;
    std::optional<QString> description;
    QStringList songIds;
    QDateTime createdAt;
    QDateTime updatedAt;
    Json extraKeys = Json::object(); // keys of the file this program does not know, written back as read

    bool operator==(const LocalSetlist&) const = default;

    // A new UUID, no songs, both times now.
    static LocalSetlist create(const QString& name, const std::optional<QString>& description = std::nullopt);
    // Same id and creation time, updatedAt now; a copy cannot clear the description.
    LocalSetlist copyWith(const LocalSetlistChanges& changes) const;

    Json toJson() const;
    static LocalSetlist fromJson(const Json& map);
    QString filename() const;

    static inline const QString extension = QStringLiteral(".zpsetlist");
};

} // namespace orbek
