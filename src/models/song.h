#pragma once

#include "common/json_read.h"

#include <QString>

#include <optional>

namespace orbek::models {

// A song of the shared library, or a version of one: one row of "songs". A local song shown in a
// song list also takes this form.
struct Song
{
    QString id{};
    QString title{};
    QString artist{};  // the artist's name as text
    QString content{}; // lyrics with chord lines and section headers
    QString key{};     // musical key
    std::optional<QString> songwriters{};
    std::optional<QString> copyright{};
    std::optional<QString> contributorId{}; // user who contributed the song
    std::optional<QString> parentSongId{};  // the song this one is a version of
    std::optional<QString> versionName{};
    std::optional<qint64> bpm{};
    std::optional<QString> timeSignature{};
    std::optional<QString> sequence{}; // arrangement sequence
    std::optional<QString> artistId{};
    std::optional<QString> albumId{};
    std::optional<QString> avatarUrl{};
    QString status = QStringLiteral("approved");
    std::optional<QString> claimedByUserId{};

    // Throws JsonMissingKeyError / JsonTypeError; "bpm" takes any number's integer part.
    static Song fromJson(const Json& row);
    // Every key, in field order, nulls as null.
    Json toJson() const;

    bool operator==(const Song&) const = default;
};

size_t qHash(const Song& song, size_t seed = 0);

} // namespace orbek::models
