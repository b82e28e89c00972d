/*
 * Reads and writes song rows through the client's query builder, and fetches two rankings through
 * stored procedures. Plain reads and writes let a failure travel through the future to the caller.
 * The rankings share one helper that turns every failure into an empty list, so a caller cannot
 * tell a failed call from a ranking without songs. Continuations capture values and not the
 * repository, which therefore need not outlive its calls.
 */
#include "core/repositories/song_repository.h"

#include "common/log_categories.h"
#include "core/backend_client.h"
#include "core/repositories/repository_support.h"

#include <QDebug>

namespace orbek {

using models::Song;

QFuture<QList<Song>> SongRepository::getAllSongs() const
{
    return m_client.from(QStringLiteral("songs"))
        .select(QStringLiteral("*"))
        .order(QStringLiteral("title"), true)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<Song>(rows); });
}

QFuture<std::optional<Song>> SongRepository::getSongById(const QString& id) const
{
    // A missing row arrives as null and becomes nullopt, so not found is a normal result and only
    // a real failure throws. The lambda names its return type because its two returns have
    // different types.
    return m_client.from(QStringLiteral("songs"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("id"), id)
        .maybeSingle()
        .then(&m_client, [](const Json& row) -> std::optional<Song> {
            if (row.is_null())
                return std::nullopt;
            return repo::decode([&] { return Song::fromJson(row); });
        });
}

QFuture<QList<Song>> SongRepository::getSongVersions(const QString& songId) const
{
    // The filter is on the parent column, so the song itself is not added to its versions.
    return m_client.from(QStringLiteral("songs"))
        .select(QStringLiteral("*"))
        .eq(QStringLiteral("parent_song_id"), songId)
        .order(QStringLiteral("version_name"), true)
        .execute()
        .then(&m_client, [](const Json& rows) { return repo::rowsAs<Song>(rows); });
}

QFuture<void> SongRepository::createSong(const Song& song) const
{
    // No row is asked back, so the caller learns only that the insert succeeded.
    return m_client.from(QStringLiteral("songs")).insert(song.toJson()).execute().then(&m_client, [](const Json&) {});
}

QFuture<void> SongRepository::updateSong(const Song& song) const
{
    Json payload = song.toJson();
    payload.erase("id");
    // Only the column names reach the log, not their contents.
    QStringList keys;
    for (auto it = payload.begin(); it != payload.end(); ++it)
        keys << QString::fromStdString(it.key());
    qCDebug(lcBackend).noquote() << "[SongRepository] DEBUG updateSong: id " + song.id;
    qCDebug(lcBackend).noquote() << "[SongRepository] DEBUG updateSong: payload keys " +
                                        keys.join(QStringLiteral(", "));
    // Copied for the continuation, since the caller's song may be gone by the time the answer
    // arrives.
    const QString id = song.id;
    // The failure handler must raise the error again after logging it; otherwise the returned
    // future would count as a success. It handles BackendError only, so another exception type
    // passes through without this log line.
    return m_client.from(QStringLiteral("songs"))
        .update(payload)
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), id)
        .execute()
        .then(&m_client,
              [id](const Json&) {
                  qCDebug(lcBackend).noquote() << "[SongRepository] DEBUG updateSong: Update succeeded for " + id;
              })
        .onFailed(&m_client, [](const BackendError& error) {
            qCWarning(lcBackend).noquote() << "[SongRepository] DEBUG updateSong: Update FAILED: " + error.toString();
            error.raise();
        });
}

QFuture<void> SongRepository::deleteSong(const QString& id) const
{
    return m_client.from(QStringLiteral("songs"))
        .remove()
        .select(QStringLiteral("id"))
        .eq(QStringLiteral("id"), id)
        .execute()
        .then(&m_client, [](const Json&) {});
}

QFuture<QStringList> SongRepository::songIdsFrom(const QString& procedure) const
{
    Json args = Json::object();
    args["p_limit"] = kRankingLimit;
    // The continuation takes the future itself, so a failure also becomes an empty list here (an
    // onFailed handler after a cancelled call would read a result that does not exist).
    return m_client.rpc(procedure, args).then(&m_client, [](QFuture<Json> answer) {
        QStringList ids;
        Json rows;
        // The future is already finished when this continuation runs, so the wait does not block;
        // it only brings out a stored exception where it can be caught.
        try {
            answer.waitForFinished(); // rethrows a failure
        } catch (...) {
            return ids;
        }
        // A cancelled call throws nothing and may hold no result, so this has to be checked before
        // result() is read.
        if (answer.isCanceled() || answer.resultCount() == 0)
            return ids;
        rows = answer.result();
        if (!rows.is_array())
            return ids;
        // Unusable rows are skipped one by one and the rest keep their order: entries with song_id
        // "a", 7 and "b" give a, b.
        for (const Json& row : rows) {
            if (!row.is_object())
                continue;
            const auto it = row.find("song_id");
            if (it != row.end() && it->is_string())
                ids << QString::fromStdString(it->get<std::string>());
        }
        return ids;
    });
}

QFuture<QStringList> SongRepository::getPopularSongIds() const
{
    return songIdsFrom(QStringLiteral("get_popular_songs"));
}

QFuture<QStringList> SongRepository::getTrendingSongIds() const
{
    return songIdsFrom(QStringLiteral("get_trending_songs"));
}

QFuture<QUrl> SongRepository::uploadSongImage(const QByteArray& bytes, const QString& path) const
{
    // The final false keeps an existing object from being replaced, so a changed image needs a new
    // path.
    return m_client.upload(QStringLiteral("songs"), path, bytes, {}, 3600, false);
}

} // namespace orbek
