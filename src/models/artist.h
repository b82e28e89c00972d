#pragma once

#include "common/json_read.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace orbek::models {

// An artist or band of the shared library: one row of "artists".
struct Artist
{
    QString id{}; // empty for an artist not yet inserted
    QString name{};
    QString type{}; // the kind of artist, shown as stored
    std::optional<QString> avatarUrl{};
    std::optional<QString> biography{};
    std::optional<QString> homeChurch{};
    std::optional<QString> youtubeLink{};
    std::optional<QString> spotifyLink{};
    std::optional<QString> instagramLink{};
    std::optional<QDateTime> createdAt{}; // read only: the backend keeps its own times
    std::optional<QDateTime> updatedAt{};

    // Throws JsonMissingKeyError / JsonTypeError / DateFormatError.
    static Artist fromJson(const Json& row);
    // "id" only when not empty, so the backend assigns one to a new artist; no date keys.
    Json toJson() const;

    bool operator==(const Artist& other) const;
};

size_t qHash(const Artist& artist, size_t seed = 0);

} // namespace orbek::models
