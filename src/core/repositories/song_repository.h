#pragma once

#include "models/song.h"

#include <QByteArray>
#include <QFuture>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace orbek {

class BackendClient;

// The shared song library ("songs"), its counting procedures and the bucket "songs". Stateless;
// failures arrive as BackendError through the future unless an operation says otherwise.
class SongRepository
{
public:
    explicit SongRepository(BackendClient& client) : m_client(client) {}

    QFuture<QList<models::Song>> getAllSongs() const; // by title
    QFuture<std::optional<models::Song>> getSongById(const QString& id) const;
    QFuture<QList<models::Song>> getSongVersions(const QString& songId) const; // by version name
    // Inserts the whole record, its id included.
    QFuture<void> createSong(const models::Song& song) const;
    // Writes every column but "id"; a failure is logged and passed on.
    QFuture<void> updateSong(const models::Song& song) const;
    QFuture<void> deleteSong(const QString& id) const;
    // Song ids from "get_popular_songs" / "get_trending_songs" (30 at most), in order. Never fails:
    // any failure gives an empty list.
    QFuture<QStringList> getPopularSongIds() const;
    QFuture<QStringList> getTrendingSongIds() const;
    // Stores the image in the bucket "songs" (never replacing an object of that name) and gives its public address.
    QFuture<QUrl> uploadSongImage(const QByteArray& bytes, const QString& path) const;

    static constexpr int kRankingLimit = 30;

private:
    QFuture<QStringList> songIdsFrom(const QString& procedure) const;

    BackendClient& m_client;
};

} // namespace orbek
