#pragma once

#include "common/json_read.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek::models {

// An album of the shared library: one row of "albums".
struct Album
{
    QString id{}; // empty for an album not yet inserted
    QString name{};
    QString artistId{};
    std::optional<QString> avatarUrl{};
    std::optional<QString> coverUrl{};
    std::optional<qint64> releaseYear{};
    std::optional<QString> description{};
    std::optional<QDateTime> createdAt{}; // read only: the backend keeps its own times
    std::optional<QDateTime> updatedAt{};

    // Throws JsonMissingKeyError / JsonTypeError / DateFormatError; "release_year" must be an integer.
    static Album fromJson(const Json& row);
    // "id" only when not empty, so the backend assigns one to a new album; no date keys.
    Json toJson() const;

    bool operator==(const Album& other) const;
};

size_t qHash(const Album& album, size_t seed = 0);

} // namespace orbek::models
