#pragma once

#include "common/json_read.h"
#include "models/song.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace orbek {

// The fields of a new song (LocalSong::create). Members have initializers so that a designated
// initializer may leave any of them out.
struct LocalSongDraft
{
    QString title{};
    QString artist{};
    QString content{};
    QString key = QStringLiteral("C");
    std::optional<qint64> bpm{};
    std::optional<QString> copyright{};
    std::optional<QString> sequence{};
    std::optional<QString> songwriters{};
    std::optional<QString> timeSignature{};
    std::optional<QString> albumId{};
    std::optional<QString> artistId{};
    std::optional<QString> avatarPath{};
};

// What LocalSong::copyWith replaces; a field left empty keeps the song's value.
struct LocalSongChanges
{
    std::optional<QString> title{};
    std::optional<QString> artist{};
    std::optional<QString> content{};
    std::optional<QString> key{};
    std::optional<QString> artistId{};
    std::optional<QString> albumId{};
    std::optional<QString> songwriters{};
    std::optional<QString> copyright{};
    std::optional<qint64> bpm{};
    std::optional<QString> timeSignature{};
    std::optional<QString> sequence{};
    std::optional<QList<int>> reflowBreaks{};
    std::optional<QString> avatarPath{};
};

// A song of the local library (file extension .zpsong). Its id is a UUID; as a cloud Song it is
// "local_" + id.
struct LocalSong
{
    QString id;
    QString title;
    QString artist;
    QString content; // lyrics with chord lines and section headers
    QString key = QStringLiteral("C");
    std::optional<QString> artistId; // a LocalArtist
    std::optional<QString> albumId;  // a LocalAlbum
    std::optional<QString> songwriters;
    std::optional<QString> copyright;
    std::optional<qint64> bpm;
    std::optional<QString> timeSignature;
    std::optional<QString> sequence;
    // Lines of the reflow editor's lyric-line list that begin a new slide.
    std::optional<QList<int>> reflowBreaks;
    std::optional<QString> avatarPath;
    QDateTime createdAt;
    QDateTime updatedAt;             // the song list is ordered by it
    Json extraKeys = Json::object(); // keys of the file this program does not know, written back as read

    bool operator==(const LocalSong&) const = default;

    // A new UUID, both times now, no reflow breaks.
    static LocalSong create(const LocalSongDraft& draft);
    // Same id and creation time, updatedAt now; a copy cannot clear a field.
    LocalSong copyWith(const LocalSongChanges& changes) const;

    Json toJson() const;
    // Throws JsonMissingKeyError, JsonTypeError or models::DateFormatError.
    static LocalSong fromJson(const Json& map);
    QString filename() const;

    // The song as the cloud form that pickers, plan items and lineups use: id "local_" + id, status
    // "approved"; the local artist and album ids are not cloud rows and are left out.
    models::Song toCloudSongFormat() const;

    static inline const QString extension = QStringLiteral(".zpsong");
    static inline const QString cloudIdPrefix = QStringLiteral("local_");
};

} // namespace orbek
